// Standard output on POSIX systems: file descriptor 1, written directly.
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "platform/output_device.h"

void PrepareOutputDevice() {
  // open() takes the lowest free descriptor, so each closed one of 0, 1 and
  // 2 is taken in turn.
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (fcntl(fd, F_GETFD) < 0 && errno == EBADF) {
      (void)open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    }
  }
  // A reader that went away must not kill a configuration in progress; the
  // failed write is then dropped like any other.
  (void)std::signal(SIGPIPE, SIG_IGN);
}

void PrepareWriterThread() {
  sigset_t all;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, nullptr);
}

void WriteToDevice(const char* data, size_t length) {
  while (length > 0) {
    ssize_t written = write(STDOUT_FILENO, data, length);
    if (written < 0) {
      if (errno == EINTR) {
        continue;
      }
      // A parent may hand over a non-blocking descriptor: once its pipe is
      // full, wait until the reader makes room, then go on. Only a reader
      // that has gone away or a real error ends the writing.
      if (errno == EAGAIN || errno == EWOULDBLOCK) {
        pollfd writable = {STDOUT_FILENO, POLLOUT, 0};
        if (poll(&writable, 1, -1) < 0 && errno != EINTR) {
          return;
        }
        continue;
      }
      return;
    }
    data += written;
    length -= static_cast<size_t>(written);
  }
}
