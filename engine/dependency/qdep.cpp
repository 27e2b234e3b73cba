// qdep.dll: a small library of the tests' own, which one build of the
// stand-in engine imports, for the tests of where an engine's own imports
// are looked for.
extern "C" __declspec(dllexport) int QdepAnswer() { return 42; }
