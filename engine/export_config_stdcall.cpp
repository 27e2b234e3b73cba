// ConfigFromXmlFile in the Windows API's convention (stdcall), in a build
// whose other functions keep the C default: an engine whose entry points
// disagree on the convention.
#define QUENNIX_STDCALL_ENTRIES
#include "engine/export_config.cpp"  // NOLINT(bugprone-suspicious-include): the same export, another convention
