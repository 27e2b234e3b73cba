// What the stand-in engine can see of, and do to, the console and process it
// runs in, for tests of how the front end handles them.
#pragma once

#include <string>

// " console-input-mode=0x..." with the console input's mode in hexadecimal
// where the platform has such a mode and a console is there; else "".
std::string ConsoleInputMode();

// Raises Ctrl+Break on the engine's console, as an operator pressing it
// would (Windows). False when the console refused (Wine does) or the
// platform has no such event.
bool RaiseConsoleBreak();

// Marks the time the engine spends inside ConfigFromXmlFile, on the thread
// that configures, for WaitInDetach.
void BeginConfiguring();
void EndConfiguring();

// When set, the engine's process-detach notification (Windows) waits until
// no thread is inside ConfigFromXmlFile, as an engine whose clean-up needs
// what that thread holds would. Until the process is ended without that
// notification, a configuring thread stopped mid-call makes it wait for
// good (here at most two minutes).
void WaitInDetach(bool wait);

// Loads a library by its bare name, with the system's default search, as an
// engine loading a plug-in or a runtime would; true when one was found.
bool LoadByName(const std::string& name);

// " handles=N next-handle=... error-mode=0x..." with the process's open
// handle count, the value the next handle would get, and its error mode
// (Windows); "" where the platform has none of them.
std::string ProcessState();
