// Finding and loading a dynamic library by full path, and resolving its
// exported names: the system's primitives. Which directories take part and
// which file is taken is the caller's policy (run/engine_search.h).
//
// Paths are 16-bit text on every platform: on Windows the system's own wide
// text; on Linux each byte of a path is the unit of the same value.
#pragma once

#include <string>
#include <vector>

struct PlatformLibrary;
using LibraryHandle = PlatformLibrary*;

// A resolved export, to be cast to its real function type by the caller.
using LibrarySymbol = void (*)();

// The directories of the system's standard search for a library, in its
// order, the running executable's own directory first:
//   Linux:   the executable's directory, the LD_LIBRARY_PATH entries, then
//            the dynamic loader's default directories, as the loader itself
//            lists them for this program;
//   Windows: the executable's directory, the system directory (SysWOW64 for
//            a 32-bit program on 64-bit Windows), the 16-bit
//            system directory, the Windows directory, then the PATH entries
//            (an entry in double quotes without them).
// Each entry is as the system gives it: empty or relative ones included.
std::vector<std::u16string> LibraryDirectories();

// True when the directory does not depend on the current directory (or, on
// Windows, the current drive): "/..." on Linux; "C:\..." or "\\server\..."
// on Windows.
bool IsAbsoluteDirectory(const std::u16string& directory);

// The file `name` in the directory, as a full path in the form the system
// opens and loads it by (on Windows, a path of MAX_PATH or more in its
// extended form, "\\?\...").
std::u16string PathInDirectory(const std::u16string& directory, const char16_t* name);

// The running executable's full path.
std::u16string ExecutablePath();

// Loads the library at the full path; null when it cannot be loaded. Its
// own imports: on Windows from its folder, the executable's folder and the
// system folder, never the current directory and not PATH; on Linux by the
// dynamic loader's rules, every symbol resolved at once.
LibraryHandle LoadLibraryFile(const std::u16string& path);

// Resolves an exported name; null when the library does not export it.
LibrarySymbol FindSymbol(LibraryHandle library, const char* name);

// Releases a library returned by LoadLibraryFile.
void CloseLibrary(LibraryHandle library);

// Where a run's load looks for the libraries that the library at the path
// imports, in order: on Windows its own folder, the executable's folder and
// the system folder; on Linux none that this program can name (the dynamic
// loader's own rules decide).
std::vector<std::u16string> ImportDirectories(const std::u16string& library);
