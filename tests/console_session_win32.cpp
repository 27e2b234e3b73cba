// console-session.exe REPORT STEPS PROGRAM [ARGUMENT...]: runs the program
// on this helper's own console, as a shell at a Windows console would, and
// types at that console: a test's way to press keys, and to read the console
// back afterwards, where Wine gives every program it starts from a terminal
// a console of its own.
//
// It reads the console input's mode, starts the program, then takes the
// comma-separated STEPS in turn:
//   mode:0xN    (first only) sets the console input's mode to N before
//               anything else, as another program may have left it;
//   out:FILE    (first only) the program's standard output goes to FILE,
//               created in the working directory, instead of the console;
//   wait:NAME   waits until the file NAME exists (at most a minute);
//   touch:NAME  creates the file NAME;
//   KEY         types the key, waits until the program has read everything
//               typed, and a little longer, and notes whether the program
//               is still running;
//   =KEY        types the key and goes on, whether it is read or not;
//   second:FILE starts a second run of the program on the same console,
//               with FILE in place of the first argument;
//   second:FILE:MODE  the same, with MODE in place of the second;
//   end         waits (at most a minute) for the first run's end.
// Then it waits for the end of every run, and reads the mode again and the
// number of input events nobody read. REPORT receives, once all is known:
//   before=0x...
//   KEY=running|ended        (one line for each KEY step)
//   status=0x...             ("status=running" when it had to be ended)
//   status2=0x...            (with a second run)
//   after=0x...
//   unread=N
//
// Keys: shift, ctrl, alt, altgr, lwin, capslock, numlock and scroll (each
// pressed and released alone); alttab (Alt pressed, the window losing the
// focus to another and getting it back, Alt released); release (only the
// release of the letter k); mouse (a click); k, enter, up, f5; ctrlc.
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

#include "tests/command_line_win32.h"

namespace {

INPUT_RECORD Key(bool down, WORD virtualKey, wchar_t letter, DWORD state) {
  INPUT_RECORD record = {};
  record.EventType = KEY_EVENT;
  record.Event.KeyEvent.bKeyDown = down ? TRUE : FALSE;
  record.Event.KeyEvent.wRepeatCount = 1;
  record.Event.KeyEvent.wVirtualKeyCode = virtualKey;
  record.Event.KeyEvent.wVirtualScanCode = static_cast<WORD>(MapVirtualKeyW(virtualKey, MAPVK_VK_TO_VSC));
  record.Event.KeyEvent.uChar.UnicodeChar = letter;
  record.Event.KeyEvent.dwControlKeyState = state;
  return record;
}

INPUT_RECORD Focus(bool set) {
  INPUT_RECORD record = {};
  record.EventType = FOCUS_EVENT;
  record.Event.FocusEvent.bSetFocus = set ? TRUE : FALSE;
  return record;
}

// A key pressed and released: `stateDown` while it is down, `stateUp` after.
void Press(std::vector<INPUT_RECORD>* records, WORD virtualKey, wchar_t letter, DWORD stateDown,
           DWORD stateUp) {
  records->push_back(Key(true, virtualKey, letter, stateDown));
  records->push_back(Key(false, virtualKey, letter, stateUp));
}

// The console's records for one named key; false for an unknown name.
bool Records(const std::wstring& name, std::vector<INPUT_RECORD>* records) {
  if (name == L"shift") {
    Press(records, VK_SHIFT, 0, SHIFT_PRESSED, 0);
  } else if (name == L"ctrl") {
    Press(records, VK_CONTROL, 0, LEFT_CTRL_PRESSED, 0);
  } else if (name == L"alt") {
    Press(records, VK_MENU, 0, LEFT_ALT_PRESSED, 0);
  } else if (name == L"altgr") {
    // The console reports AltGr as left Ctrl together with right Alt.
    records->push_back(Key(true, VK_CONTROL, 0, LEFT_CTRL_PRESSED));
    records->push_back(Key(true, VK_MENU, 0, LEFT_CTRL_PRESSED | RIGHT_ALT_PRESSED | ENHANCED_KEY));
    records->push_back(Key(false, VK_MENU, 0, LEFT_CTRL_PRESSED | ENHANCED_KEY));
    records->push_back(Key(false, VK_CONTROL, 0, 0));
  } else if (name == L"lwin") {
    Press(records, VK_LWIN, 0, ENHANCED_KEY, ENHANCED_KEY);
  } else if (name == L"capslock") {
    Press(records, VK_CAPITAL, 0, CAPSLOCK_ON, CAPSLOCK_ON);
  } else if (name == L"numlock") {
    Press(records, VK_NUMLOCK, 0, NUMLOCK_ON | ENHANCED_KEY, NUMLOCK_ON | ENHANCED_KEY);
  } else if (name == L"scroll") {
    Press(records, VK_SCROLL, 0, SCROLLLOCK_ON, SCROLLLOCK_ON);
  } else if (name == L"alttab") {
    records->push_back(Key(true, VK_MENU, 0, LEFT_ALT_PRESSED));
    records->push_back(Focus(false));
    records->push_back(Focus(true));
    records->push_back(Key(false, VK_MENU, 0, 0));
  } else if (name == L"release") {
    records->push_back(Key(false, 'K', L'k', 0));
  } else if (name == L"mouse") {
    INPUT_RECORD click = {};
    click.EventType = MOUSE_EVENT;
    click.Event.MouseEvent.dwButtonState = FROM_LEFT_1ST_BUTTON_PRESSED;
    records->push_back(click);
    click.Event.MouseEvent.dwButtonState = 0;
    records->push_back(click);
  } else if (name == L"k") {
    Press(records, 'K', L'k', 0, 0);
  } else if (name == L"enter") {
    Press(records, VK_RETURN, L'\r', 0, 0);
  } else if (name == L"up") {
    Press(records, VK_UP, 0, ENHANCED_KEY, ENHANCED_KEY);
  } else if (name == L"f5") {
    Press(records, VK_F5, 0, 0, 0);
  } else if (name == L"ctrlc") {
    records->push_back(Key(true, VK_CONTROL, 0, LEFT_CTRL_PRESSED));
    Press(records, 'C', 3, LEFT_CTRL_PRESSED, LEFT_CTRL_PRESSED);
    records->push_back(Key(false, VK_CONTROL, 0, 0));
  } else {
    return false;
  }
  return true;
}

std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

std::string Hex(DWORD value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%lx", value);
  return text;
}

std::string Mode(HANDLE input) {
  DWORD mode = 0;
  return GetConsoleMode(input, &mode) ? Hex(mode) : "none";
}

// Ctrl+C typed here reaches every program on the console, this one too;
// only the program under test is to end.
BOOL WINAPI StayOnControlEvent(DWORD) { return TRUE; }

// Starts the command line on this console, its standard output to `output`
// unless that is null; null when it cannot.
HANDLE Start(std::wstring command, HANDLE output) {
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  if (output != nullptr) {
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = output;
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  }
  PROCESS_INFORMATION process = {};
  if (!CreateProcessW(nullptr, &command[0], nullptr, nullptr, output != nullptr ? TRUE : FALSE, 0, nullptr,
                      nullptr, &startup, &process)) {
    std::fprintf(stderr, "cannot start the program: %lu\n", GetLastError());
    return nullptr;
  }
  CloseHandle(process.hThread);
  return process.hProcess;
}

// "NAME=0x..." once the run has ended (at most a minute), else
// "NAME=running" after ending it.
std::string Status(const char* name, HANDLE program) {
  if (WaitForSingleObject(program, 60000) != WAIT_OBJECT_0) {
    TerminateProcess(program, 199);
    return std::string(name) + "=running\n";
  }
  DWORD status = 0;
  GetExitCodeProcess(program, &status);
  return std::string(name) + "=" + Hex(status) + "\n";
}

// Waits at most a minute for the file, or for the program's end.
void AwaitFile(const std::wstring& name, HANDLE program) {
  for (int waited = 0; GetFileAttributesW(name.c_str()) == INVALID_FILE_ATTRIBUTES && waited < 60000 &&
                       WaitForSingleObject(program, 0) == WAIT_TIMEOUT;
       waited += 50) {
    Sleep(50);
  }
}

void Touch(const std::wstring& name) {
  CloseHandle(CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
}

// Types the key; with `awaitRead`, waits until the program has read every
// event (or has ended), then a little longer for it to act on them.
// Returns false for an unknown key.
bool Type(HANDLE input, const std::wstring& name, bool awaitRead, HANDLE program) {
  std::vector<INPUT_RECORD> records;
  if (!Records(name, &records)) {
    return false;
  }
  DWORD written = 0;
  WriteConsoleInputW(input, records.data(), static_cast<DWORD>(records.size()), &written);
  DWORD pending = 0;
  for (int waited = 0; awaitRead && GetNumberOfConsoleInputEvents(input, &pending) && pending > 0 &&
                       waited < 10000 && WaitForSingleObject(program, 0) == WAIT_TIMEOUT;
       waited += 20) {
    Sleep(20);
  }
  WaitForSingleObject(program, 500);
  return true;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: console-session REPORT STEPS PROGRAM [ARGUMENT...]\n");
    return 198;
  }
  SetConsoleCtrlHandler(StayOnControlEvent, TRUE);
  HANDLE input = CreateFileA("CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                             nullptr, OPEN_EXISTING, 0, nullptr);
  std::wstring steps = argv[2];
  if (steps.compare(0, 5, L"mode:") == 0) {
    size_t end = steps.find(L',');
    SetConsoleMode(input, std::wcstoul(steps.substr(5, end - 5).c_str(), nullptr, 16));
    steps = end == std::wstring::npos ? std::wstring() : steps.substr(end + 1);
  }
  std::string report = "before=" + Mode(input) + "\n";

  // The program's command line; `first` and `mode` in place of its first
  // and second arguments when given.
  auto commandLine = [&](const wchar_t* first, const wchar_t* mode = nullptr) {
    std::vector<const wchar_t*> words(argv, argv + argc);
    if (first != nullptr && argc > 4) {
      words[4] = first;
    }
    if (mode != nullptr && argc > 5) {
      words[5] = mode;
    }
    return CommandLineFrom(argc, words.data(), 3);
  };
  HANDLE output = nullptr;
  if (steps.compare(0, 4, L"out:") == 0) {
    size_t end = steps.find(L',');
    std::wstring name = steps.substr(4, end == std::wstring::npos ? std::wstring::npos : end - 4);
    steps = end == std::wstring::npos ? std::wstring() : steps.substr(end + 1);
    SECURITY_ATTRIBUTES inherited = {sizeof inherited, nullptr, TRUE};
    output = CreateFileW(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherited, CREATE_ALWAYS, 0, nullptr);
  }
  HANDLE program = Start(commandLine(nullptr), output);
  if (program == nullptr) {
    return 197;
  }
  HANDLE second = nullptr;

  for (size_t start = 0; start < steps.size();) {
    size_t end = steps.find(L',', start);
    if (end == std::wstring::npos) {
      end = steps.size();
    }
    std::wstring step = steps.substr(start, end - start);
    start = end + 1;
    if (step.compare(0, 5, L"wait:") == 0) {
      AwaitFile(step.substr(5), program);
    } else if (step.compare(0, 6, L"touch:") == 0) {
      Touch(step.substr(6));
    } else if (step.compare(0, 7, L"second:") == 0 && second == nullptr) {
      std::wstring file = step.substr(7);
      size_t colon = file.find(L':');
      std::wstring mode = colon == std::wstring::npos ? std::wstring() : file.substr(colon + 1);
      file = file.substr(0, colon);
      second = Start(commandLine(file.c_str(), mode.empty() ? nullptr : mode.c_str()), nullptr);
    } else if (step == L"end") {
      WaitForSingleObject(program, 60000);
    } else if (!step.empty() && step[0] == L'=') {
      Type(input, step.substr(1), false, program);
    } else if (Type(input, step, true, program)) {
      bool ended = WaitForSingleObject(program, 0) == WAIT_OBJECT_0;
      report += Narrow(step) + (ended ? "=ended\n" : "=running\n");
    } else {
      std::fprintf(stderr, "unknown step %ls\n", step.c_str());
      TerminateProcess(program, 196);
      return 196;
    }
  }

  report += Status("status", program);
  if (second != nullptr) {
    report += Status("status2", second);
  }
  DWORD unread = 0;
  GetNumberOfConsoleInputEvents(input, &unread);
  report += "after=" + Mode(input) + "\nunread=" + std::to_string(unread) + "\n";

  // The report appears whole: written aside, then renamed into place.
  std::wstring path = argv[1];
  std::wstring partial = path + L".partial";
  HANDLE file = CreateFileW(partial.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  DWORD written = 0;
  WriteFile(file, report.data(), static_cast<DWORD>(report.size()), &written, nullptr);
  CloseHandle(file);
  MoveFileExW(partial.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING);
  return 0;
}
