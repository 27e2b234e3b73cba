// Preloaded by a test (LD_PRELOAD): the process's first pthread_create
// fails, as on a system out of threads, so the program runs without its
// output's writer thread. Every later one goes through.
#include <dlfcn.h>
#include <pthread.h>

#include <atomic>
#include <cerrno>

using CreateFn = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);

extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attributes, void* (*routine)(void*),
                              void* argument) {
  static std::atomic<int> calls{0};
  if (calls++ == 0) {
    return EAGAIN;
  }
  static CreateFn next = reinterpret_cast<CreateFn>(dlsym(RTLD_NEXT, "pthread_create"));
  return next(thread, attributes, routine, argument);
}
