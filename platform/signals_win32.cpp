// Console events and unhandled exceptions on Windows.
#include <windows.h>

#include "platform/signals.h"

namespace {

SignalHooks chainedHooks = {};
volatile LONG chained = 0;
LPTOP_LEVEL_EXCEPTION_FILTER previousFilter = nullptr;
// What a console event ends the process with.
volatile LONG eventStatus = static_cast<LONG>(STATUS_CONTROL_C_EXIT);

BOOL WINAPI OnConsoleEvent(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT) {
    // Log-off and shut-down reach services only; their usual handling stands.
    return FALSE;
  }
  chainedHooks.beforeEnd();
  // Ends every thread where it stands, without any library's detach.
  TerminateProcess(GetCurrentProcess(), static_cast<UINT>(InterlockedCompareExchange(&eventStatus, 0, 0)));
  return TRUE;
}

// An exception that nobody handles runs the hook, then takes its usual course.
LONG WINAPI OnUnhandledException(EXCEPTION_POINTERS* exception) {
  chainedHooks.beforeEnd();
  return previousFilter != nullptr ? previousFilter(exception) : EXCEPTION_CONTINUE_SEARCH;
}

}  // namespace

void IgnoreBrokenPipe() {}

void BlockSignalsOnThisThread() {}

void ProvideSignalStack() {
  // What the exception filter may still use once the stack has overflowed.
  ULONG guaranteed = ULONG{64} * 1024;
  SetThreadStackGuarantee(&guaranteed);
}

void ChainSignalHandlers(const SignalHooks& hooks) {
  if (InterlockedExchange(&chained, 1) == 0) {
    chainedHooks = hooks;
    SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
    previousFilter = SetUnhandledExceptionFilter(OnUnhandledException);
  }
}

void WithChainedSignalsBlocked(void (*change)(int), int value) { change(value); }

void WithoutTerminalStops(void (*action)(int), int value) { action(value); }

void EndConsoleEventsWith(int32_t status) { InterlockedExchange(&eventStatus, static_cast<LONG>(status)); }
