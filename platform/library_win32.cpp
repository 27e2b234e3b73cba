// Libraries on Windows, by full path.
//
// A library's own imports come from its folder, the application's folder and
// the system folder (LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR |
// LOAD_LIBRARY_SEARCH_DEFAULT_DIRS): never the current directory, and not
// PATH, whose folders are often writable by anyone. Where those flags are
// unknown (Windows 7 without KB2533623) the load fails with
// ERROR_INVALID_PARAMETER and is made again with
// LOAD_WITH_ALTERED_SEARCH_PATH, the library's folder first.
// SetDllDirectoryW(L"") takes the current directory out of the search for
// what the library loads by name once it runs. Full paths rather than
// AddDllDirectory: the order among added directories is unspecified, and an
// engine in a PATH folder must still be found after the one beside the
// program.
#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/library.h"

namespace {

using WideString = std::wstring;

static_assert(sizeof(wchar_t) == sizeof(char16_t), "Windows' wide text is 16-bit text");

std::u16string FromWide(const WideString& text) { return std::u16string(text.begin(), text.end()); }

const wchar_t* AsWide(const std::u16string& text) { return reinterpret_cast<const wchar_t*>(text.c_str()); }

// The running executable's path, read whatever the length of the install
// path.
WideString ApplicationFile() {
  WideString path(MAX_PATH, L'\0');
  for (;;) {
    DWORD length = GetModuleFileNameW(nullptr, &path[0], static_cast<DWORD>(path.size()));
    if (length == 0) {
      return WideString();
    }
    if (length < path.size()) {
      path.resize(length);
      return path;
    }
    // Truncated: the buffer was too small.
    path.resize(path.size() * 2);
  }
}

// The directory of the running executable, with a trailing separator.
WideString ApplicationDirectory() {
  WideString path = ApplicationFile();
  size_t separator = path.find_last_of(L"\\/");
  return separator == WideString::npos ? WideString() : path.substr(0, separator + 1);
}

// Text from one of the system's calls that fill a buffer: asked with no
// buffer, they answer the size they need.
template <typename Call>
WideString Filled(Call call) {
  auto size = call(nullptr, 0);
  if (size == 0) {
    return WideString();
  }
  WideString text(size, L'\0');
  text.resize(call(&text[0], size));
  return text;
}

// The system folder the loader reads: for a 32-bit program on 64-bit
// Windows that is SysWOW64 (what it names System32 is redirected there), so
// an administrator is shown the folder that really holds the file.
std::u16string SystemDirectory() {
  WideString wow64 = Filled(GetSystemWow64DirectoryW);
  BOOL underWow64 = FALSE;
  if (!wow64.empty() && IsWow64Process(GetCurrentProcess(), &underWow64) && underWow64) {
    return FromWide(wow64);
  }
  return FromWide(Filled(GetSystemDirectoryW));
}

}  // namespace

std::vector<std::u16string> LibraryDirectories() {
  WideString windows = Filled(GetWindowsDirectoryW);
  std::vector<std::u16string> directories = {FromWide(ApplicationDirectory()), SystemDirectory(),
                                             FromWide(windows.empty() ? windows : windows + L"\\System"),
                                             FromWide(windows)};
  WideString path =
      Filled([](wchar_t* buffer, DWORD size) { return GetEnvironmentVariableW(L"PATH", buffer, size); });
  for (size_t start = 0; start < path.size();) {
    size_t end = path.find(L';', start);
    if (end == WideString::npos) {
      end = path.size();
    }
    WideString entry = path.substr(start, end - start);
    if (entry.size() >= 2 && entry.front() == L'"' && entry.back() == L'"') {
      entry = entry.substr(1, entry.size() - 2);
    }
    directories.push_back(FromWide(entry));
    start = end + 1;
  }
  return directories;
}

bool IsAbsoluteDirectory(const std::u16string& directory) {
  auto separator = [](char16_t unit) { return unit == u'\\' || unit == u'/'; };
  bool drive =
      directory.size() >= 3 &&
      ((directory[0] >= u'A' && directory[0] <= u'Z') || (directory[0] >= u'a' && directory[0] <= u'z')) &&
      directory[1] == u':' && separator(directory[2]);
  bool unc = directory.size() >= 3 && separator(directory[0]) && separator(directory[1]);
  return drive || unc;
}

std::u16string PathInDirectory(const std::u16string& directory, const char16_t* name) {
  std::u16string full = directory;
  if (full.empty() || (full.back() != u'\\' && full.back() != u'/')) {
    full.push_back(u'\\');
  }
  full += name;
  // A path of MAX_PATH or more loads only in its extended form, which turns
  // the system's normalisation off: "." and ".." segments, doubled
  // separators and trailing dots are resolved first, as in a shorter path.
  if (full.size() >= MAX_PATH && full.compare(0, 4, u"\\\\?\\") != 0) {
    WideString normal = Filled([&full](wchar_t* buffer, DWORD size) {
      return GetFullPathNameW(AsWide(full), size, buffer, nullptr);
    });
    if (!normal.empty()) {
      full = FromWide(normal);
    }
    std::replace(full.begin(), full.end(), u'/', u'\\');
    full = (full[1] == u':' ? u"\\\\?\\" + full : u"\\\\?\\UNC\\" + full.substr(2));
  }
  return full;
}

std::u16string ExecutablePath() { return FromWide(ApplicationFile()); }

LibraryHandle LoadLibraryFile(const std::u16string& path) {
  // Nothing the library loads by name later (a plug-in, a delay-loaded
  // import) may come from the current directory either.
  SetDllDirectoryW(L"");
  HMODULE library = LoadLibraryExW(AsWide(path), nullptr,
                                   LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
  if (library == nullptr && GetLastError() == ERROR_INVALID_PARAMETER) {
    library = LoadLibraryExW(AsWide(path), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  }
  return reinterpret_cast<LibraryHandle>(library);
}

LibrarySymbol FindSymbol(LibraryHandle library, const char* name) {
  return reinterpret_cast<LibrarySymbol>(GetProcAddress(reinterpret_cast<HMODULE>(library), name));
}

void CloseLibrary(LibraryHandle library) { FreeLibrary(reinterpret_cast<HMODULE>(library)); }

std::vector<std::u16string> ImportDirectories(const std::u16string& library) {
  size_t separator = library.find_last_of(u"\\/");
  std::u16string folder =
      separator == std::u16string::npos ? std::u16string() : library.substr(0, separator + 1);
  return {folder, FromWide(ApplicationDirectory()), SystemDirectory()};
}
