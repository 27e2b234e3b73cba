// Threads on Windows.
#include <windows.h>

#include <cstdlib>

#include "platform/thread.h"

// The block is allocated in StartThread and freed only in CloseThread, so routine and parameter
// stay readable for RunThread while the thread runs.
struct PlatformThread {
  HANDLE thread;
  ThreadRoutine routine;
  void* parameter;
};

namespace {

// The routine's 32-bit result becomes the thread's exit code.
DWORD WINAPI RunThread(LPVOID start) {
  PlatformThread* self = static_cast<PlatformThread*>(start);
  return self->routine(self->parameter);
}

}  // namespace

ThreadHandle StartThread(ThreadRoutine routine, void* parameter) {
  PlatformThread* self = static_cast<PlatformThread*>(std::malloc(sizeof(PlatformThread)));
  if (self == nullptr) {
    return nullptr;
  }
  self->routine = routine;
  self->parameter = parameter;
  // Default security and stack size, running at once; the id is not wanted.
  self->thread = CreateThread(nullptr, 0, RunThread, self, 0, nullptr);
  // No thread exists to read the block, so it is released at once.
  if (self->thread == nullptr) {
    std::free(self);
    return nullptr;
  }
  return self;
}

bool AwaitThreadFor(ThreadHandle thread, uint32_t milliseconds) {
  // A timeout or a failed wait both give false.
  return WaitForSingleObject(thread->thread, milliseconds) == WAIT_OBJECT_0;
}

// The handle is closed and the block that RunThread reads is freed, which is why the thread must
// have ended first.
void CloseThread(ThreadHandle thread) {
  CloseHandle(thread->thread);
  std::free(thread);
}
