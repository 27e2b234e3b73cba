// The engine's file as read, never loaded: what a run checks before it hands
// the file to the system's loader, and what --version shows.
#pragma once

#include <cstdint>
#include <string>

#include "platform/library_file.h"

struct EngineFile {
  // Why a run does not hand the file to the loader ("it is a pipe", "it is
  // cut short: ..."); empty when it does.
  std::string refusal;
  bool opened = false;  // opened as a regular file, so its bytes were read
  uint64_t size = 0;
  LibraryFacts facts;  // facts.exported: CONFIG_FROM_XML_FILE_NAME, GET_RETURN_CODE_MESSAGE_NAME
  std::string sha256;  // raw bytes; only when asked for, and the file could be read whole
};

// Reads the file at the path with bounded reads: its type, its headers, and
// with `withDigest` its SHA-256, read in pieces of a fixed size.
EngineFile ReadEngineFile(const std::u16string& path, bool withDigest);
