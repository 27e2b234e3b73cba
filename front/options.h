// The two requests a person makes of any console tool, answered instead of
// a run when one is the only argument: --help (and on Windows "/?") and
// --version. Any other argument, and either of them beside a second one,
// keeps its meaning: a file of that name is reached as ./--help.
#pragma once

// True when the argument asks for the usage.
bool IsHelpRequest(const char16_t* argument);

// True when the argument asks for the version and the engine.
bool IsVersionRequest(const char16_t* argument);

// Prints the usage, the exit modes, what each exit status means and where
// the engine is looked for.
void ShowHelp();

// Prints the program's name, version and architecture, then the engine a
// run would use (run/engine_report.h). True when a run would bind one.
bool ShowVersion();
