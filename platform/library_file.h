// What a library file holds, read from its bytes alone: an ELF file (a
// Linux library) or a PE file (a Windows one). Nothing is mapped, loaded or
// run; every count and offset taken from the file is checked against its
// size before it is used, so a file cut short or damaged is described, never
// trusted.
//
// The bytes come through a reader, so the same code serves an open file on
// either system and a buffer in a test.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Reads `size` bytes at `offset` into `buffer`; false unless all of them
// were read.
struct LibraryFileBytes {
  bool (*read)(void* context, uint64_t offset, void* buffer, size_t size);
  void* context;
  uint64_t size;  // the file's size in bytes
};

enum class LibraryFormat { NONE, ELF, PE };

struct LibraryFacts {
  LibraryFormat format = LibraryFormat::NONE;
  // The system and processor, "Linux x86-64" or "Windows x86"; empty when
  // the file is neither format.
  std::string builtFor;
  // Why the system's loader cannot take the file, in words ("it is cut
  // short: ..."); empty when its headers and every part the loader maps lie
  // within the file and hold together.
  std::string damage;
  // For each name asked for, whether the file exports it (PE: the export
  // table; ELF: a defined symbol of the dynamic symbol table).
  std::vector<bool> exported;
  // PE: the libraries it imports, as named in its import table.
  std::vector<std::string> imports;
  // PE: the file version of its version record, "1.2.3.4"; empty without one.
  std::string fileVersion;
};

// Reads what the file holds. `names` are the exports asked about.
LibraryFacts ReadLibraryFacts(const LibraryFileBytes& file, const std::vector<const char*>& names);

// The same for bytes in memory.
LibraryFacts ReadLibraryFactsInMemory(const unsigned char* bytes, size_t size,
                                      const std::vector<const char*>& names);
