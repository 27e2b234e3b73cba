#include <dlfcn.h>

#include "engine/console_probe.h"
#include "engine/engine.h"

// A terminal's settings are read by the tests themselves, from outside.
std::string ConsoleInputMode() { return std::string(); }

// Ctrl+Break and the detach notification are Windows' own.
bool RaiseConsoleBreak() { return false; }
void BeginConfiguring() {}
void EndConfiguring() {}
void WaitInDetach(bool) {}

bool LoadByName(const std::string& name) { return dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL) != nullptr; }

std::string ProcessState() { return std::string(); }

// The library's initialisation, traced as "attach" as Windows' start-up
// code is: a program that only inspects the engine must never run it.
__attribute__((constructor)) static void Attach() { Trace("attach"); }
