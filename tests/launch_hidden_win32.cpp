// launch-hidden.exe LIMIT-MS PROGRAM [ARGUMENT...]: starts the program with
// CREATE_NO_WINDOW, on a console nobody can see (as a service or a
// scheduled task would), with this launcher's standard handles, and waits
// at most LIMIT-MS for it. Exits with the program's status, or prints
// "still running" to standard error and exits 199 when it had to end it.
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>

#include "tests/command_line_win32.h"

int wmain(int argc, wchar_t** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: launch-hidden LIMIT-MS PROGRAM [ARGUMENT...]\n");
    return 198;
  }
  DWORD limit = std::wcstoul(argv[1], nullptr, 10);
  std::wstring command = CommandLineFrom(argc, argv, 2);
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION process = {};
  if (!CreateProcessW(nullptr, &command[0], nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr, nullptr,
                      &startup, &process)) {
    std::fprintf(stderr, "cannot start the program: %lu\n", GetLastError());
    return 197;
  }
  CloseHandle(process.hThread);
  if (WaitForSingleObject(process.hProcess, limit) != WAIT_OBJECT_0) {
    std::fprintf(stderr, "still running\n");
    TerminateProcess(process.hProcess, 199);
    return 199;
  }
  DWORD status = 0;
  GetExitCodeProcess(process.hProcess, &status);
  // Written as it stands, with no carriage return added.
  char line[64];
  int length = std::snprintf(line, sizeof line, "\nlaunch-hidden: status 0x%lx\n", status);
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), line, static_cast<DWORD>(length), &written, nullptr);
  return 0;
}
