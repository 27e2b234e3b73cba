// Libraries on Linux, through the dynamic loader, by full path.
//
// The loader would take an empty, "." or relative LD_LIBRARY_PATH entry (as
// `export LD_LIBRARY_PATH=/usr/local/lib:$LD_LIBRARY_PATH` leaves when the
// variable was unset) as the current directory; IsAbsoluteDirectory tells
// those apart. RTLD_NOW resolves every symbol at load time, so a library
// that needs one nobody provides fails to load rather than in the middle of
// a call. The library's own imports are resolved by the loader under its
// own rules (the library's RUNPATH, LD_LIBRARY_PATH, the system's
// directories), which a running program cannot steer.
#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <cstddef>
#include <string>
#include <vector>

#include "platform/library.h"
#include "platform/text.h"

namespace {

std::string ExecutableFile() {
  std::vector<char> buffer(4096);
  for (;;) {
    ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (length <= 0) {
      return std::string();
    }
    if (static_cast<size_t>(length) < buffer.size()) {
      return std::string(buffer.data(), static_cast<size_t>(length));
    }
    buffer.resize(buffer.size() * 2);
  }
}

std::string ExecutableDirectory() {
  std::string path = ExecutableFile();
  return path.substr(0, path.rfind('/') + 1);
}

}  // namespace

std::vector<std::u16string> LibraryDirectories() {
  std::vector<std::u16string> directories = {WideText(ExecutableDirectory())};
  // The loader's own list for this program: LD_LIBRARY_PATH, then its defaults.
  void* self = dlopen(nullptr, RTLD_NOW);
  Dl_serinfo size;
  if (self == nullptr || dlinfo(self, RTLD_DI_SERINFOSIZE, &size) != 0) {
    return directories;
  }
  // The list and its strings share one block of the reported size.
  std::vector<std::max_align_t> block(size.dls_size / sizeof(std::max_align_t) + 1);
  Dl_serinfo* info = reinterpret_cast<Dl_serinfo*>(block.data());
  *info = size;
  if (dlinfo(self, RTLD_DI_SERINFOSIZE, info) == 0 && dlinfo(self, RTLD_DI_SERINFO, info) == 0) {
    for (unsigned int i = 0; i < info->dls_cnt; ++i) {
      directories.push_back(
          WideText(std::string(info->dls_serpath[i].dls_name)));  // NOLINT: the loader's array
    }
  }
  return directories;
}

bool IsAbsoluteDirectory(const std::u16string& directory) {
  return !directory.empty() && directory[0] == u'/';
}

std::u16string PathInDirectory(const std::u16string& directory, const char16_t* name) {
  std::u16string path = directory;
  if (path.empty() || path.back() != u'/') {
    path.push_back(u'/');
  }
  return path + name;
}

std::u16string ExecutablePath() { return WideText(ExecutableFile()); }

LibraryHandle LoadLibraryFile(const std::u16string& path) {
  return static_cast<LibraryHandle>(dlopen(NarrowText(path).c_str(), RTLD_NOW | RTLD_LOCAL));
}

LibrarySymbol FindSymbol(LibraryHandle library, const char* name) {
  void* symbol = dlsym(library, name);
  // POSIX guarantees that a data pointer from dlsym converts to a function
  // pointer; C++ leaves it conditionally supported, and this is that case.
  return reinterpret_cast<LibrarySymbol>(symbol);
}

void CloseLibrary(LibraryHandle library) { dlclose(library); }

std::vector<std::u16string> ImportDirectories(const std::u16string& /*library*/) { return {}; }
