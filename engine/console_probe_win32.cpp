#include <windows.h>

#include <cstdio>
#include <string>

#include "engine/console_probe.h"
#include "engine/engine.h"

namespace {

// Signalled while no thread is inside ConfigFromXmlFile.
HANDLE idle = CreateEventW(nullptr, TRUE, TRUE, nullptr);
volatile LONG waitInDetach = 0;
constexpr DWORD DETACH_LIMIT_MS = 120000;

}  // namespace

std::string ConsoleInputMode() {
  HANDLE input = CreateFileA("CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                             nullptr, OPEN_EXISTING, 0, nullptr);
  if (input == INVALID_HANDLE_VALUE) {
    return std::string();
  }
  DWORD mode = 0;
  BOOL read = GetConsoleMode(input, &mode);
  CloseHandle(input);
  if (!read) {
    return std::string();
  }
  char text[48];
  std::snprintf(text, sizeof text, " console-input-mode=0x%lx", mode);
  return text;
}

bool RaiseConsoleBreak() { return GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, 0) != 0; }

void BeginConfiguring() { ResetEvent(idle); }

void EndConfiguring() { SetEvent(idle); }

void WaitInDetach(bool wait) { InterlockedExchange(&waitInDetach, wait ? 1 : 0); }

// The start-up code, traced as "attach": a program that only inspects the
// engine must never run it. And the detach notification when the process
// ends (reserved is not null then; FreeLibrary passes null).
extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved) {
  if (reason == DLL_PROCESS_ATTACH) {
    Trace("attach");
  }
  if (reason == DLL_PROCESS_DETACH && reserved != nullptr && waitInDetach != 0) {
    Trace("detach");
    WaitForSingleObject(idle, DETACH_LIMIT_MS);
  }
  return TRUE;
}

bool LoadByName(const std::string& name) {
  std::wstring wide(name.begin(), name.end());
  return LoadLibraryW(wide.c_str()) != nullptr;
}

std::string ProcessState() {
  DWORD handles = 0;
  GetProcessHandleCount(GetCurrentProcess(), &handles);
  // The slot the next handle takes: a handle left open keeps its slot, so
  // this moves too where the count is not kept (Wine answers 0).
  HANDLE probe = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  CloseHandle(probe);
  char text[96];
  std::snprintf(text, sizeof text, " handles=%lu next-handle=%p error-mode=0x%x", handles, probe,
                GetErrorMode());
  return text;
}
