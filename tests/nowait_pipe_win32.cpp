// nowait-pipe.exe BUFFER PROGRAM [ARGUMENT...]: starts the program with
// standard output to a pipe of BUFFER bytes in PIPE_NOWAIT mode (a full one
// takes nothing and still reports success, and a write larger than its free
// space is taken whole or not at all), leaves it unread for a second, then
// reads it a little at a time and copies everything to this helper's
// standard output.
// Exits with the program's status, or 197 when it could not be started.
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>

#include "tests/command_line_win32.h"

int wmain(int argc, wchar_t** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: nowait-pipe BUFFER PROGRAM [ARGUMENT...]\n");
    return 198;
  }
  DWORD buffer = std::wcstoul(argv[1], nullptr, 10);  // DWORD is unsigned long
  std::wstring command = CommandLineFrom(argc, argv, 2);
  SECURITY_ATTRIBUTES inherited = {sizeof inherited, nullptr, TRUE};
  HANDLE readEnd = nullptr;
  HANDLE writeEnd = nullptr;
  if (!CreatePipe(&readEnd, &writeEnd, &inherited, buffer)) {
    return 197;
  }
  SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
  DWORD mode = PIPE_READMODE_BYTE | PIPE_NOWAIT;
  if (!SetNamedPipeHandleState(writeEnd, &mode, nullptr, nullptr)) {
    std::fprintf(stderr, "no PIPE_NOWAIT: %lu\n", GetLastError());
    return 196;
  }
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = writeEnd;
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION process = {};
  if (!CreateProcessW(nullptr, &command[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                      &process)) {
    std::fprintf(stderr, "cannot start the program: %lu\n", GetLastError());
    return 197;
  }
  CloseHandle(process.hThread);
  CloseHandle(writeEnd);

  Sleep(1000);
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  char chunk[512];
  DWORD got = 0;
  while (ReadFile(readEnd, chunk, sizeof chunk, &got, nullptr) && got > 0) {
    DWORD written = 0;
    WriteFile(out, chunk, got, &written, nullptr);
    Sleep(2);
  }
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD status = 0;
  GetExitCodeProcess(process.hProcess, &status);
  return static_cast<int>(status);
}
