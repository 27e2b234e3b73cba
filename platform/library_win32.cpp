// Libraries on Windows, by full path.
//
// A library's own imports come from its folder, the application's folder and
// the system folder (LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR |
// LOAD_LIBRARY_SEARCH_DEFAULT_DIRS), never from the current directory, so a
// library of the same name left wherever the operator stands is never taken.
// PATH is left out of that search too: a maker installs the engine's
// runtime beside it or in the system folder, while PATH folders are often
// writable by anyone. (SetDllDirectoryW(L"") would keep PATH and drop only
// the current directory; Wine ignores it for an engine's imports, so it
// could not be tested.) The flags need Windows 8, or Windows 7 with
// KB2533623; where they are unknown the load fails with
// ERROR_INVALID_PARAMETER, and the library is then loaded as before with
// LOAD_WITH_ALTERED_SEARCH_PATH, its folder first. SetDllDirectoryW(L"")
// takes the current directory out of the search on every path, for what the
// library loads by name once it runs, too.
//
// Why full paths rather than SetDefaultDllDirectories and AddDllDirectory:
// the default directories leave PATH out altogether, and the order among
// added directories is unspecified, while an engine installed in a PATH
// folder must still be found, after the one beside the program.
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

}  // namespace

std::vector<std::u16string> LibraryDirectories() {
  WideString windows = Filled(GetWindowsDirectoryW);
  std::vector<std::u16string> directories = {
      FromWide(ApplicationDirectory()), FromWide(Filled(GetSystemDirectoryW)),
      FromWide(windows.empty() ? windows : windows + L"\\System"), FromWide(windows)};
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

namespace {

// The text of a system error code, without its line end.
std::string ErrorText(DWORD error) {
  char* text = nullptr;
  DWORD length = FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
      error, 0, reinterpret_cast<char*>(&text), 0, nullptr);
  std::string message = length != 0 ? std::string(text, length) : "system error " + std::to_string(error);
  LocalFree(text);
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == ' ')) {
    message.pop_back();
  }
  return message;
}

// The export names of an image mapped at `base` with `size` bytes, each
// bounded by the image.
std::vector<std::string> ExportNames(const unsigned char* base, size_t size) {
  std::vector<std::string> names;
  auto inside = [size](size_t offset, size_t length) { return offset <= size && length <= size - offset; };
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  if (!inside(0, sizeof *dos) || dos->e_magic != IMAGE_DOS_SIGNATURE ||
      !inside(static_cast<size_t>(dos->e_lfanew), sizeof(IMAGE_NT_HEADERS))) {
    return names;
  }
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  if (nt->Signature != IMAGE_NT_SIGNATURE || nt->OptionalHeader.Magic != IMAGE_NT_OPTIONAL_HDR_MAGIC ||
      nt->OptionalHeader.NumberOfRvaAndSizes <= IMAGE_DIRECTORY_ENTRY_EXPORT) {
    return names;
  }
  const IMAGE_DATA_DIRECTORY& entry = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
  if (entry.Size == 0 || !inside(entry.VirtualAddress, sizeof(IMAGE_EXPORT_DIRECTORY))) {
    return names;
  }
  const auto* exports = reinterpret_cast<const IMAGE_EXPORT_DIRECTORY*>(base + entry.VirtualAddress);
  if (!inside(exports->AddressOfNames, size_t{exports->NumberOfNames} * sizeof(DWORD))) {
    return names;
  }
  const auto* nameAddresses = reinterpret_cast<const DWORD*>(base + exports->AddressOfNames);
  for (DWORD i = 0; i < exports->NumberOfNames; ++i) {
    size_t at = nameAddresses[i];  // NOLINT: bounded by the check above
    size_t end = at;
    while (end < size && base[end] != 0) {
      ++end;
    }
    if (at < size) {
      names.emplace_back(reinterpret_cast<const char*>(base + at), end - at);
    }
  }
  return names;
}

}  // namespace

bool ReadLibraryExports(const std::u16string& path, const std::vector<const char*>& names,
                        std::vector<bool>* present, std::string* failure) {
  // Mapped as an image for its resources: laid out as a load lays it out,
  // with no import loaded and no start-up code run. The handle carries a
  // mark in its low bits.
  HMODULE mapped = LoadLibraryExW(AsWide(path), nullptr, LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  if (mapped == nullptr) {
    *failure = ErrorText(GetLastError());
    return false;
  }
  const auto* base =
      reinterpret_cast<const unsigned char*>(mapped) - (reinterpret_cast<uintptr_t>(mapped) & uintptr_t{3});
  MEMORY_BASIC_INFORMATION region = {};
  size_t size = 0;
  // The image's extent: its mapped regions from the base on.
  for (const unsigned char* at = base;
       VirtualQuery(at, &region, sizeof region) == sizeof region && region.AllocationBase == base;
       at = static_cast<const unsigned char*>(region.BaseAddress) + region.RegionSize) {
    size = static_cast<size_t>(at - base) + region.RegionSize;
  }
  std::vector<std::string> exported = ExportNames(base, size);
  present->clear();
  for (const char* name : names) {
    present->push_back(std::find(exported.begin(), exported.end(), name) != exported.end());
  }
  FreeLibrary(mapped);
  return true;
}

std::string LibraryFileVersion(const std::u16string& path) {
  // version.dll by its full path in the system folder when asked, not
  // imported: an import would be looked for beside the program first, and
  // a planted version.dll there is a well-known way in.
  WideString system = Filled(GetSystemDirectoryW);
  HMODULE versions = system.empty() ? nullptr : LoadLibraryW((system + L"\\version.dll").c_str());
  if (versions == nullptr) {
    return std::string();
  }
  auto resolve = [versions](const char* name) {
    return reinterpret_cast<void (*)()>(GetProcAddress(versions, name));
  };
  auto sizeOf = reinterpret_cast<decltype(&GetFileVersionInfoSizeW)>(resolve("GetFileVersionInfoSizeW"));
  auto read = reinterpret_cast<decltype(&GetFileVersionInfoW)>(resolve("GetFileVersionInfoW"));
  auto query = reinterpret_cast<decltype(&VerQueryValueW)>(resolve("VerQueryValueW"));
  DWORD ignored = 0;
  DWORD size = sizeOf != nullptr && read != nullptr && query != nullptr ? sizeOf(AsWide(path), &ignored) : 0;
  std::vector<unsigned char> record(size);
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  bool found = size != 0 && read(AsWide(path), 0, size, record.data()) &&
               query(record.data(), L"\\", reinterpret_cast<void**>(&fixed), &length) && fixed != nullptr &&
               length >= sizeof *fixed;
  FreeLibrary(versions);
  if (!found) {
    return std::string();
  }
  return std::to_string(HIWORD(fixed->dwFileVersionMS)) + "." +
         std::to_string(LOWORD(fixed->dwFileVersionMS)) + "." +
         std::to_string(HIWORD(fixed->dwFileVersionLS)) + "." +
         std::to_string(LOWORD(fixed->dwFileVersionLS));
}
