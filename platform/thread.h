// Starting, awaiting and releasing a thread.
#pragma once

#include <cstdint>

struct PlatformThread;
using ThreadHandle = PlatformThread*;

using ThreadRoutine = uint32_t (*)(void* parameter);

// Starts `routine(parameter)` on a new thread, running at once, with a
// stack of a fixed size: on Linux 8 MiB whatever the shell's limit, on
// Windows the program's own reserve. Returns null when the thread cannot be
// started.
ThreadHandle StartThread(ThreadRoutine routine, void* parameter);

// Waits at most `milliseconds` for the thread to end; true when it has
// ended (and is then awaited).
bool AwaitThreadFor(ThreadHandle thread, uint32_t milliseconds);

// Releases the handle; the thread must have been awaited.
void CloseThread(ThreadHandle thread);
