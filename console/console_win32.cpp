// The operator's console on Windows: the console input ("CONIN$", even
// when standard input is redirected) held in one of three settings of its
// mode, AS_FOUND, FOR_RUN (line input and echo off; processed input stays,
// so Ctrl+C ends the program) and FOR_KEY (raw, Ctrl+C a key), and given
// back by the rules in console/give_back.h.
//
// QuickEdit and insert mode are never touched: the console reports them only
// with ENABLE_EXTENDED_FLAGS, and a mode set without that flag leaves them
// alone, so a mode set here carries the flag only when the found one did.
#include <windows.h>

#include <cstdlib>

#include "console/console.h"
#include "console/give_back.h"
#include "console/who_can_answer.h"
#include "output/writer.h"
#include "platform/output_device.h"
#include "platform/signals.h"

namespace {

enum Setting { AS_FOUND, FOR_RUN, FOR_KEY, SETTING_COUNT };

// Raw: no line input, no echo, Ctrl+C read as a key.
constexpr DWORD KEY_MODE = 0;
// The bits of the input mode that decide how the key wait reads.
constexpr DWORD KEY_BITS = ENABLE_PROCESSED_INPUT | ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT;
// How often the key wait looks whether another program changed the mode.
constexpr DWORD KEY_MODE_CHECK_MS = 100;

// Read by the console's control thread: set before the console counts as
// held.
HANDLE input = INVALID_HANDLE_VALUE;
DWORD settings[SETTING_COUNT];
// 1 while the console is held; whoever changes it to 0 gives it back.
volatile LONG held = 0;
volatile LONG wanted = AS_FOUND;

// Moves the console's mode from one setting to another by the rule in
// console/give_back.h.
void Move(LONG from, LONG to) {
  DWORD now = 0;
  if (GetConsoleMode(input, &now)) {
    SetConsoleMode(input, MovedBits<DWORD>(now, settings[from], settings[to], settings[AS_FOUND]));
  }
}

// Gives the console back once, whichever of the console's control thread,
// a crashing thread and the program's own gets here first: what the
// program changed is put back, and what was typed meanwhile and never read
// is discarded.
void GiveBack() {
  if (InterlockedCompareExchange(&held, 0, 1) == 1) {
    // What was typed at the console during the run was typed at the run,
    // not at the shell that gets the console back.
    FlushConsoleInputBuffer(input);
    Move(wanted, AS_FOUND);
  }
}

void GiveBackBlocked(int) { GiveBack(); }

// The setting is named before it is set: the control thread may give the
// console back at any moment, and then undoes whatever is set here.
void Want(Setting setting) {
  LONG from = InterlockedExchange(&wanted, setting);
  Move(from, setting);
}

// exit() called by someone else (the engine, say): the console given back
// once the output so far is out. The program's own end never runs this: it
// gives the console back itself and ends without exit handlers.
void OnExit() { ReleaseConsole(); }

void Unchanged() {}

// The paths that end the process, watched from the first time the console
// is taken to the end: the console events end it whether or not the console
// is held, without the engine's detach.
void WatchEndings() {
  static bool watching = false;
  if (!watching) {
    watching = true;
    ChainSignalHandlers(SignalHooks{GiveBack, Unchanged, Unchanged});
    (void)std::atexit(OnExit);
  }
}

// True when this process is the only one on its console: the console was
// made for it, not inherited from a shell or a launcher's console.
bool ConsoleIsOurOwn() {
  DWORD processes[2];
  return GetConsoleProcessList(processes, 2) == 1;
}

// The facts the rule in console/who_can_answer.h decides on, as the system
// gives them.
bool SomeoneCanAnswer() {
  ConsoleFacts facts;
  HWND window = GetConsoleWindow();
  facts.hasWindow = window != nullptr && IsWindow(window) != FALSE;
  if (!facts.hasWindow) {
    return SomeoneCanAnswerConsole(facts);
  }
  DWORD session = 0;
  if (ProcessIdToSessionId(GetCurrentProcessId(), &session)) {
    facts.session = session;
  }
  USEROBJECTFLAGS flags = {};
  HWINSTA station = GetProcessWindowStation();
  if (station != nullptr && GetUserObjectInformationW(station, UOI_FLAGS, &flags, sizeof flags, nullptr)) {
    facts.stationVisible = (flags.dwFlags & WSF_VISIBLE) != 0;
  }
  wchar_t windowClass[64] = {};
  GetClassNameW(window, windowClass, static_cast<int>(sizeof windowClass / sizeof windowClass[0]));
  facts.kind = lstrcmpW(windowClass, L"PseudoConsoleWindow") == 0  ? ConsoleWindowKind::PSEUDO
               : lstrcmpW(windowClass, L"ConsoleWindowClass") == 0 ? ConsoleWindowKind::CLASSIC
                                                                   : ConsoleWindowKind::OTHER;
  facts.windowVisible = IsWindowVisible(window) != FALSE;
  STARTUPINFOW start = {};
  start.cb = sizeof start;
  GetStartupInfoW(&start);
  facts.startedHidden = (start.dwFlags & STARTF_USESHOWWINDOW) != 0 && start.wShowWindow == SW_HIDE;
  facts.consoleIsOurOwn = ConsoleIsOurOwn();
  return SomeoneCanAnswerConsole(facts);
}

// Holds the console input just opened: the found setting, the run's, and
// the key wait's.
void Hold(HANDLE console, DWORD found, DWORD forRun) {
  settings[AS_FOUND] = found;
  settings[FOR_RUN] = forRun;
  settings[FOR_KEY] = KEY_MODE;
  input = console;
  wanted = AS_FOUND;
  InterlockedExchange(&held, 1);
}

// The console input, opened, with its mode now; INVALID_HANDLE_VALUE when
// there is none.
HANDLE OpenConsoleInput(DWORD* mode) {
  HANDLE console = CreateFileA("CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                               nullptr, OPEN_EXISTING, 0, nullptr);
  if (console != INVALID_HANDLE_VALUE && !GetConsoleMode(console, mode)) {
    CloseHandle(console);
    return INVALID_HANDLE_VALUE;
  }
  return console;
}

// For the key wait: the run's hold when there is one, else the console
// whenever there is one.
bool HoldForKey() {
  WatchEndings();
  if (held != 0) {
    return true;
  }
  DWORD found = 0;
  HANDLE console = OpenConsoleInput(&found);
  if (console == INVALID_HANDLE_VALUE) {
    return false;
  }
  Hold(console, found, found);
  return true;
}

// Another run on this console whose wait ended meanwhile has given its mode
// back under this one: the key setting again, and what that run set is what
// this one gives back.
void ReclaimKeySetting() {
  DWORD now = 0;
  if (GetConsoleMode(input, &now) && ((now ^ settings[FOR_KEY]) & KEY_BITS) != 0) {
    SetConsoleMode(
        input, Reclaimed<DWORD>(now, KEY_BITS, &settings[AS_FOUND], &settings[FOR_RUN], settings[FOR_KEY]));
  }
}

// The console reports modifier keys on their own, and synthesises a Shift
// key-down before a shifted letter; none of them alone ends the wait.
bool IsModifierKey(WORD virtualKey) {
  switch (virtualKey) {
    case VK_SHIFT:
    case VK_LSHIFT:
    case VK_RSHIFT:
    case VK_CONTROL:
    case VK_LCONTROL:
    case VK_RCONTROL:
    case VK_MENU:
    case VK_LMENU:
    case VK_RMENU:
    case VK_LWIN:
    case VK_RWIN:
    case VK_CAPITAL:
    case VK_NUMLOCK:
    case VK_SCROLL:
      return true;
    default:
      return false;
  }
}

}  // namespace

void HoldConsoleForRun() {
  WatchEndings();
  if (!OutputIsTerminal()) {
    return;
  }
  DWORD found = 0;
  HANDLE console = OpenConsoleInput(&found);
  if (console != INVALID_HANDLE_VALUE) {
    Hold(console, found, found & ~static_cast<DWORD>(ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT));
    Want(FOR_RUN);
  }
}

// A Windows console has no background: who writes to it holds it from the
// start.
void FollowForeground() {}

void DiscardTypedAhead() {
  if (held != 0) {
    FlushConsoleInputBuffer(input);
    return;
  }
  DWORD mode = 0;
  HANDLE console = OpenConsoleInput(&mode);
  if (console != INVALID_HANDLE_VALUE) {
    FlushConsoleInputBuffer(console);
    CloseHandle(console);
  }
}

namespace {

void ShowOnConsole(const char* text) {
  HANDLE screen = CreateFileA("CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, 0, nullptr);
  if (screen != INVALID_HANDLE_VALUE) {
    DWORD written = 0;
    WriteConsoleA(screen, text, static_cast<DWORD>(lstrlenA(text)), &written, nullptr);
    CloseHandle(screen);
  }
}

}  // namespace

void AwaitKeyPress(const char* prompt) {
  // The prompt is on the screen before the wait begins.
  AwaitOutput();
  if (!SomeoneCanAnswer() || !HoldForKey()) {
    return;
  }
  // Standard output went elsewhere (a file, a pipe): the key is read from
  // the console, so the operator must see there what it waits for.
  bool promptHere = !OutputIsTerminal();
  if (promptHere) {
    ShowOnConsole(prompt);
  }
  Want(FOR_KEY);
  for (;;) {
    if (WaitForSingleObject(input, KEY_MODE_CHECK_MS) == WAIT_TIMEOUT) {
      ReclaimKeySetting();
      continue;
    }
    // The event that woke this wait may have been read by another run.
    DWORD waiting = 0;
    if (!GetNumberOfConsoleInputEvents(input, &waiting)) {
      break;
    }
    if (waiting == 0) {
      continue;
    }
    INPUT_RECORD record;
    DWORD count = 0;
    if (!ReadConsoleInputA(input, &record, 1, &count)) {
      break;
    }
    if (count == 1 && record.EventType == KEY_EVENT && record.Event.KeyEvent.bKeyDown &&
        !IsModifierKey(record.Event.KeyEvent.wVirtualKeyCode)) {
      break;
    }
  }
  Want(FOR_RUN);
}

void ReleaseConsole() {
  AwaitOutput();
  if (held == 0) {
    return;
  }
  WithChainedSignalsBlocked(GiveBackBlocked, 0);
  CloseHandle(input);
  input = INVALID_HANDLE_VALUE;
}
