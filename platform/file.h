// Files as the operator's tools see them: what is at a path, and its bytes.
//
// Paths are 16-bit text on every platform, as in platform/library.h.
#pragma once

#include <string>

// What is at a path.
enum class PathKind { NOTHING, FOLDER, NOT_A_FOLDER };
PathKind KindOfPath(const std::u16string& path);

// Reads the whole file into bytes; false when it cannot be read.
bool ReadWholeFile(const std::u16string& path, std::string* bytes);
