// Files as the operator's tools see them: what is at a path, and bounded
// reads of a regular file.
//
// Paths are 16-bit text on every platform, as in platform/library.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// What is at a path. Any entry that is not a folder counts as a file: a
// regular file, a pipe, a device, or a link whether or not it leads
// anywhere (a link to a folder is a folder). UNKNOWN: the folder that
// would hold it cannot be searched, so whether anything is there cannot be
// known.
enum class PathKind { NOTHING, FOLDER, NOT_A_FOLDER, UNKNOWN };
PathKind KindOfPath(const std::u16string& path);

struct PlatformFile;
using FileHandle = PlatformFile*;

// Opens a regular file for reading, never waiting on it: a pipe, a device
// or anything else that is not a regular file is refused before it is
// opened, and its type is checked again on the open handle. Null, with the
// reason in words in `failure` ("it is a pipe"), when it cannot be opened
// so.
FileHandle OpenRegularFile(const std::u16string& path, std::string* failure);

// The open file's size in bytes.
uint64_t SizeOfFile(FileHandle file);

// Reads exactly `size` bytes at `offset`; false when they cannot all be read.
bool ReadFileAt(FileHandle file, uint64_t offset, void* buffer, size_t size);

void CloseFile(FileHandle file);

// Who other than the running user and the system's administrators may
// change the file or folder at the path, in words ("everyone", "group 100",
// "user 1000, its owner"); empty when nobody else may.
std::string WhoElseMayChange(const std::u16string& path);
