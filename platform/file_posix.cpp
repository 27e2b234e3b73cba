// Files on Linux: a path's bytes are its units up to 0xFF.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/file.h"
#include "platform/text.h"

struct PlatformFile {
  int descriptor;
  uint64_t size;
};

namespace {

// Why a file of this type is refused; empty for a regular file.
std::string NotRegular(mode_t mode) {
  if (S_ISREG(mode)) {
    return std::string();
  }
  return S_ISFIFO(mode)                   ? "it is a pipe"
         : S_ISCHR(mode) || S_ISBLK(mode) ? "it is a device"
         : S_ISSOCK(mode)                 ? "it is a socket"
         : S_ISDIR(mode)                  ? "it is a folder"
                                          : "it is no regular file";
}

}  // namespace

PathKind KindOfPath(const std::u16string& path) {
  std::string name = NarrowText(path);
  struct stat status;
  if (lstat(name.c_str(), &status) != 0) {
    // No entry, or a folder on the way that is missing or no folder: the
    // loader would find nothing there either.
    return errno == ENOENT || errno == ENOTDIR || errno == ENAMETOOLONG || errno == ELOOP ? PathKind::NOTHING
                                                                                          : PathKind::UNKNOWN;
  }
  if (S_ISLNK(status.st_mode)) {
    // A link counts by where it leads, and as a file where it leads nowhere.
    return stat(name.c_str(), &status) == 0 && S_ISDIR(status.st_mode) ? PathKind::FOLDER
                                                                       : PathKind::NOT_A_FOLDER;
  }
  return S_ISDIR(status.st_mode) ? PathKind::FOLDER : PathKind::NOT_A_FOLDER;
}

FileHandle OpenRegularFile(const std::u16string& path, std::string* failure) {
  std::string name = NarrowText(path);
  struct stat status;
  if (stat(name.c_str(), &status) != 0) {
    *failure = errno == ENOENT   ? "it is a link that leads nowhere"
               : errno == ELOOP  ? "it is a loop of links, or a chain of links too long to follow"
               : errno == EACCES ? "it cannot be read"
                                 : "it cannot be read (error " + std::to_string(errno) + ")";
    return nullptr;
  }
  // Refused before any open: opening a device can act on it.
  *failure = NotRegular(status.st_mode);
  if (!failure->empty()) {
    return nullptr;
  }
  int descriptor = open(name.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (descriptor < 0) {
    *failure = "it cannot be read";
    return nullptr;
  }
  // Swapped for something else since the look: checked on what was opened.
  if (fstat(descriptor, &status) != 0 || !(*failure = NotRegular(status.st_mode)).empty()) {
    if (failure->empty()) {
      *failure = "it cannot be read";
    }
    close(descriptor);
    return nullptr;
  }
  return new PlatformFile{descriptor, static_cast<uint64_t>(status.st_size)};
}

uint64_t SizeOfFile(FileHandle file) { return file->size; }

bool ReadFileAt(FileHandle file, uint64_t offset, void* buffer, size_t size) {
  auto* bytes = static_cast<char*>(buffer);
  while (size > 0) {
    if (offset > static_cast<uint64_t>(INT64_MAX)) {
      return false;
    }
    ssize_t got = pread(file->descriptor, bytes, size, static_cast<off_t>(offset));
    if (got < 0 && errno == EINTR) {
      continue;
    }
    if (got <= 0) {
      return false;
    }
    bytes += got;
    size -= static_cast<size_t>(got);
    offset += static_cast<uint64_t>(got);
  }
  return true;
}

void CloseFile(FileHandle file) {
  close(file->descriptor);
  delete file;
}

std::string WhoElseMayChange(const std::u16string& path) {
  struct stat status;
  if (stat(NarrowText(path).c_str(), &status) != 0) {
    return std::string();
  }
  // A folder with the sticky bit (/tmp) lets nobody replace another's file.
  bool sticky = S_ISDIR(status.st_mode) && (status.st_mode & S_ISVTX) != 0;
  if ((status.st_mode & S_IWOTH) != 0 && !sticky) {
    return "everyone";
  }
  if ((status.st_mode & S_IWGRP) != 0 && !sticky) {
    return "group " + std::to_string(status.st_gid);
  }
  if (status.st_uid != 0 && status.st_uid != geteuid()) {
    return "user " + std::to_string(status.st_uid) + ", its owner";
  }
  return std::string();
}
