// launch-console.exe HOW LIMIT-MS PROGRAM [ARGUMENT...]: starts the program
// the way launchers, services and fleet agents do, and waits at most
// LIMIT-MS for it. HOW is one of
//   nowindow   CREATE_NO_WINDOW: a console without a window; the program
//              gets this launcher's standard handles;
//   hidden     CREATE_NEW_CONSOLE, shown with SW_HIDE (WScript.Shell.Run
//              with 0, Start-Process -WindowStyle Hidden);
//   minimized  CREATE_NEW_CONSOLE, shown with SW_SHOWMINNOACTIVE (start /min);
//   normal     CREATE_NEW_CONSOLE, shown with SW_SHOWNORMAL.
// With a new console the program's standard output is a pipe this launcher
// reads and copies to its own; once the exit prompt has come through, it
// waits a second and, if the program is still running (it waits for a key),
// prints "launch-console: waited" and types a key into the program's
// console. Then it prints the program's status ("launch-console: status
// 0x..."), or "still running" on standard error and exits 199 when it had
// to end the program.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <cwchar>
#include <string>

#include "tests/command_line_win32.h"

namespace {

// This launcher's standard output as it started: attaching to the
// program's console replaces the standard handles.
HANDLE out = nullptr;

void Say(const char* text) {
  DWORD written = 0;
  WriteFile(out, text, static_cast<DWORD>(std::strlen(text)), &written, nullptr);
}

// Types the letter k into the console of the process.
void TypeKey(DWORD processId) {
  FreeConsole();
  if (!AttachConsole(processId)) {
    std::fprintf(stderr, "cannot attach to the program's console: %lu\n", GetLastError());
    return;
  }
  HANDLE input = CreateFileA("CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                             nullptr, OPEN_EXISTING, 0, nullptr);
  INPUT_RECORD records[2] = {};
  for (int i = 0; i < 2; ++i) {
    records[i].EventType = KEY_EVENT;
    records[i].Event.KeyEvent.bKeyDown = i == 0 ? TRUE : FALSE;
    records[i].Event.KeyEvent.wRepeatCount = 1;
    records[i].Event.KeyEvent.wVirtualKeyCode = 'K';
    records[i].Event.KeyEvent.uChar.UnicodeChar = L'k';
  }
  DWORD written = 0;
  WriteConsoleInputW(input, records, 2, &written);
  CloseHandle(input);
  // Attached, this launcher would keep the program's console (and the pipe
  // its host inherited) alive after the program ended.
  FreeConsole();
}

// Copies what the pipe holds now to this launcher's standard output; the
// text so far in `shown`.
void CopyAvailable(HANDLE readEnd, std::string* shown) {
  DWORD available = 0;
  while (readEnd != nullptr && PeekNamedPipe(readEnd, nullptr, 0, nullptr, &available, nullptr) &&
         available > 0) {
    char chunk[512];
    DWORD got = 0;
    if (!ReadFile(readEnd, chunk, sizeof chunk < available ? sizeof chunk : available, &got, nullptr)) {
      return;
    }
    shown->append(chunk, got);
    DWORD written = 0;
    WriteFile(out, chunk, got, &written, nullptr);
  }
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 4) {
    std::fprintf(stderr,
                 "usage: launch-console nowindow|hidden|minimized|normal LIMIT-MS PROGRAM [ARGUMENT...]\n");
    return 198;
  }
  out = GetStdHandle(STD_OUTPUT_HANDLE);
  std::wstring how = argv[1];
  DWORD limit = std::wcstoul(argv[2], nullptr, 10);
  std::wstring command = CommandLineFrom(argc, argv, 3);
  bool newConsole = how != L"nowindow";

  SECURITY_ATTRIBUTES inherited = {sizeof inherited, nullptr, TRUE};
  HANDLE readEnd = nullptr;
  HANDLE writeEnd = nullptr;
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  if (newConsole) {
    if (!CreatePipe(&readEnd, &writeEnd, &inherited, 0)) {
      return 197;
    }
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    startup.hStdOutput = writeEnd;
    startup.dwFlags |= STARTF_USESHOWWINDOW;
    startup.wShowWindow = static_cast<WORD>(how == L"hidden"      ? SW_HIDE
                                            : how == L"minimized" ? SW_SHOWMINNOACTIVE
                                                                  : SW_SHOWNORMAL);
  }
  PROCESS_INFORMATION process = {};
  if (!CreateProcessW(nullptr, &command[0], nullptr, nullptr, TRUE,
                      newConsole ? CREATE_NEW_CONSOLE : CREATE_NO_WINDOW, nullptr, nullptr, &startup,
                      &process)) {
    std::fprintf(stderr, "cannot start the program: %lu\n", GetLastError());
    return 197;
  }
  CloseHandle(process.hThread);
  if (writeEnd != nullptr) {
    CloseHandle(writeEnd);
  }

  DWORD started = GetTickCount();
  std::string shown;
  bool keyed = false;
  while (WaitForSingleObject(process.hProcess, 20) == WAIT_TIMEOUT) {
    CopyAvailable(readEnd, &shown);
    if (newConsole && !keyed && shown.find("Press any key to exit...") != std::string::npos) {
      keyed = true;
      if (WaitForSingleObject(process.hProcess, 1000) == WAIT_TIMEOUT) {
        Say("\nlaunch-console: waited");
        TypeKey(process.dwProcessId);
      }
    }
    if (GetTickCount() - started > limit) {
      std::fprintf(stderr, "still running\n");
      TerminateProcess(process.hProcess, 199);
      return 199;
    }
  }
  // What came through after the last look. (Not read to its end: the new
  // console's host may hold the pipe's other end a while longer.)
  CopyAvailable(readEnd, &shown);
  DWORD status = 0;
  GetExitCodeProcess(process.hProcess, &status);
  // Written as it stands, with no carriage return added.
  char line[64];
  std::snprintf(line, sizeof line, "\nlaunch-console: status 0x%lx\n", status);
  Say(line);
  return 0;
}
