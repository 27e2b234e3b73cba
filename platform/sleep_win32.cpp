// Fixed pauses on Windows, as long as they say.
//
// Sleep rounds up to the system timer's tick, 15.6 ms unless some program
// has raised the timer's resolution: 20 ms then lasts about 31 ms, and a bar
// completed in one go (73 pauses of 20 ms) about 2.3 s instead of 1.46 s. A
// high-resolution waitable timer (Windows 10 1803 and later) waits the time
// asked for without changing the system's timer for every other program.
// Where the system has none, Sleep it is. Either way the pause is measured,
// and a wait that ended early is continued, so no pause is ever shorter.
#include <windows.h>

#include "platform/sleep.h"

#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

namespace {

LONGLONG Now() {
  LARGE_INTEGER counter;
  QueryPerformanceCounter(&counter);
  return counter.QuadPart;
}

LONGLONG TicksPerSecond() {
  LARGE_INTEGER frequency;
  QueryPerformanceFrequency(&frequency);
  return frequency.QuadPart;
}

// Waits about `hundredNanoseconds` on the timer, or with Sleep without one.
void WaitFor(HANDLE timer, LONGLONG hundredNanoseconds) {
  if (timer != nullptr) {
    LARGE_INTEGER due;
    due.QuadPart = -hundredNanoseconds;  // negative: relative to now
    if (SetWaitableTimer(timer, &due, 0, nullptr, nullptr, FALSE) &&
        WaitForSingleObject(timer, INFINITE) == WAIT_OBJECT_0) {
      return;
    }
  }
  Sleep(static_cast<DWORD>((hundredNanoseconds + 9999) / 10000));
}

}  // namespace

void SleepMs(uint32_t milliseconds) {
  HANDLE timer =
      CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION, TIMER_ALL_ACCESS);
  LONGLONG perSecond = TicksPerSecond();
  LONGLONG end = Now() + static_cast<LONGLONG>(milliseconds) * perSecond / 1000;
  for (LONGLONG left = end - Now(); left > 0; left = end - Now()) {
    WaitFor(timer, left * 10000000 / perSecond + 1);
  }
  if (timer != nullptr) {
    CloseHandle(timer);
  }
}
