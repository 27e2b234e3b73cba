// Files on Linux: a path's bytes are its units up to 0xFF.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/file.h"

namespace {

std::string Narrow(const std::u16string& path) {
  std::string narrow;
  for (char16_t unit : path) {
    narrow.push_back(unit <= 0xFF ? static_cast<char>(unit) : '?');
  }
  return narrow;
}

}  // namespace

PathKind KindOfPath(const std::u16string& path) {
  struct stat status;
  if (stat(Narrow(path).c_str(), &status) != 0) {
    return PathKind::NOTHING;
  }
  return S_ISDIR(status.st_mode) ? PathKind::FOLDER : PathKind::NOT_A_FOLDER;
}

bool ReadWholeFile(const std::u16string& path, std::string* bytes) {
  int file = open(Narrow(path).c_str(), O_RDONLY | O_CLOEXEC);
  if (file < 0) {
    return false;
  }
  bytes->clear();
  char buffer[65536];
  for (;;) {
    ssize_t got = read(file, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) {
      continue;
    }
    if (got <= 0) {
      close(file);
      return got == 0;
    }
    bytes->append(buffer, static_cast<size_t>(got));
  }
}
