// Makes the engine build that holds this file import qdep.dll: Windows
// then loads qdep.dll with the engine, or fails to load the engine.
extern "C" __declspec(dllimport) int QdepAnswer();

extern "C" __declspec(dllexport) int QuennixUsesQdep() { return QdepAnswer(); }
