// The engine a run would use, told without configuring anything: for
// --version, so that a fleet can check each PC before a maintenance window.
#pragma once

#include <string>

// The system and processor this program is built for, read from its own
// file's header as the engine's is: "Linux x86-64", "Windows x86".
std::string ProgramBuiltFor();

// Prints each place the engine is looked for, in the order a run looks,
// and what is there; then, when a file of that name is found, its full
// path, what it is built for, its file version where it has one, its size,
// its SHA-256, and whether it exports both entry points; last, whether a
// run would use it or why not. None of the engine's functions is called.
// `programBuiltFor` is ProgramBuiltFor(), read once by the caller. Returns
// true when a run would bind this engine.
bool ShowEngineReport(const std::string& programBuiltFor);
