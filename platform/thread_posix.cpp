// Threads on POSIX systems through pthreads.
#include <pthread.h>

#include <cstdlib>
#include <ctime>

#include "platform/thread.h"

struct PlatformThread {
  pthread_t thread;
  ThreadRoutine routine;
  void* parameter;
};

namespace {

constexpr size_t THREAD_STACK_BYTES = size_t{8} << 20;

void* RunThread(void* start) {
  PlatformThread* self = static_cast<PlatformThread*>(start);
  self->routine(self->parameter);
  return nullptr;
}

}  // namespace

ThreadHandle StartThread(ThreadRoutine routine, void* parameter) {
  PlatformThread* self = static_cast<PlatformThread*>(std::malloc(sizeof(PlatformThread)));
  if (self == nullptr) {
    return nullptr;
  }
  self->routine = routine;
  self->parameter = parameter;
  // A stack of a fixed size, whatever the shell's limit (ulimit -s) says:
  // 8 MiB, the size Linux gives a program's main thread by default, so an
  // engine's deep recursion fares the same in every shell.
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) {
    std::free(self);
    return nullptr;
  }
  bool created = pthread_attr_setstacksize(&attributes, THREAD_STACK_BYTES) == 0 &&
                 pthread_create(&self->thread, &attributes, RunThread, self) == 0;
  pthread_attr_destroy(&attributes);
  if (!created) {
    std::free(self);
    return nullptr;
  }
  return self;
}

bool AwaitThreadFor(ThreadHandle thread, uint32_t milliseconds) {
  timespec until{};
  clock_gettime(CLOCK_REALTIME, &until);
  until.tv_sec += static_cast<time_t>(milliseconds / 1000);
  until.tv_nsec += static_cast<long>(milliseconds % 1000) * 1000000L;
  if (until.tv_nsec >= 1000000000L) {
    until.tv_sec += 1;
    until.tv_nsec -= 1000000000L;
  }
  return pthread_timedjoin_np(thread->thread, nullptr, &until) == 0;
}

void CloseThread(ThreadHandle thread) { std::free(thread); }
