// Who can answer a key wait: the rule, apart from the system calls that
// gather its facts, so that every case is tested on any system.
#pragma once

#include <cstdint>

// What Windows tells of the console and its window.
enum class ConsoleWindowKind {
  PSEUDO,   // PseudoConsoleWindow: a ConPTY host's stand-in (Windows Terminal, VS Code)
  CLASSIC,  // ConsoleWindowClass: conhost's own window
  OTHER,    // any other class (under Wine, the console of a Unix terminal)
};
struct ConsoleFacts {
  bool hasWindow = false;      // GetConsoleWindow gave a handle that is a window
  uint32_t session = 1;        // the process's session (1 when unknown)
  bool stationVisible = true;  // the window station is shown (true when unknown)
  ConsoleWindowKind kind = ConsoleWindowKind::OTHER;
  bool windowVisible = false;    // IsWindowVisible, minimized windows included
  bool startedHidden = false;    // SW_HIDE in the process's start-up information
  bool consoleIsOurOwn = false;  // no other process on the console
};

// True when a person may be at the console to press a key. Nobody is:
//   - at a console without a window (CREATE_NO_WINDOW, DETACHED_PROCESS),
//     or whose window handle is no window (Windows 10 1809 gives one);
//   - in session 0, where services run;
//   - on a window station that is not shown (a service's, or a scheduled
//     task's that runs whether or not a user is logged on);
//   - at a classic console window that is hidden: started hidden
//     (WScript.Shell.Run with 0, Start-Process -WindowStyle Hidden, a fleet
//     agent), or PowerShell ISE's console of its own;
//   - at a console of another kind made for this program and hidden from
//     its start.
// A person may be at a visible window, minimized ones included, at a pseudo
// console, whose window is a hidden stand-in by design, and at a hidden
// console of another kind inherited from a shell.
inline bool SomeoneCanAnswerConsole(const ConsoleFacts& facts) {
  if (!facts.hasWindow || facts.session == 0 || !facts.stationVisible) {
    return false;
  }
  if (facts.kind == ConsoleWindowKind::PSEUDO || facts.windowVisible) {
    return true;
  }
  if (facts.kind == ConsoleWindowKind::CLASSIC) {
    return false;
  }
  return !(facts.startedHidden && facts.consoleIsOurOwn);
}

// On Linux: a person can answer at the controlling terminal when the
// program is in its foreground process group; from the background a read
// would stop the program for good.
inline bool SomeoneCanAnswerTerminal(bool hasTerminal, bool inForeground) {
  return hasTerminal && inForeground;
}
