/*
 * Reads the engine's file without loading it. The file is opened only as a regular file, and its
 * size and handle are given to ReadLibraryFacts through a reader callback. That call yields the
 * file's format, any damage, and which of the two entry points are exported. When asked, the whole
 * file then goes through Sha256 in 64 KiB pieces through a second callback. The refusal comes from
 * the open, from a format of NONE, or from the damage text.
 */
#include "run/engine_file.h"

#include <algorithm>
#include <vector>

#include "platform/digest.h"
#include "platform/file.h"
#include "run/engine_contract.h"

namespace {

// The context is the open FileHandle itself.
bool ReadFrom(void* context, uint64_t offset, void* buffer, size_t size) {
  return ReadFileAt(static_cast<FileHandle>(context), offset, buffer, size);
}

// The file's bytes in pieces of 64 KiB, for the digest.
struct Pieces {
  FileHandle file;
  uint64_t at;
  std::vector<unsigned char> buffer;
};

// Gives the next piece on each call, and true with size 0 once the end is reached. For a
// 100000-byte file the sizes are 65536, then 34464, then 0. A failed read returns false.
bool NextPieceOf(void* context, const void** piece, size_t* size) {
  auto* pieces = static_cast<Pieces*>(context);
  uint64_t left = SizeOfFile(pieces->file) - pieces->at;
  *size = static_cast<size_t>(std::min<uint64_t>(left, pieces->buffer.size()));
  *piece = pieces->buffer.data();
  if (*size != 0 && !ReadFileAt(pieces->file, pieces->at, pieces->buffer.data(), *size)) {
    return false;
  }
  pieces->at += *size;
  return true;
}

}  // namespace

EngineFile ReadEngineFile(const std::u16string& path, bool withDigest) {
  EngineFile engine;
  FileHandle file = OpenRegularFile(path, &engine.refusal);
  if (file == nullptr) {
    return engine;
  }
  engine.opened = true;
  engine.size = SizeOfFile(file);
  LibraryFileBytes bytes = {ReadFrom, file, engine.size};
  engine.facts = ReadLibraryFacts(bytes, {CONFIG_FROM_XML_FILE_NAME, GET_RETURN_CODE_MESSAGE_NAME});
  // A refusal only replaces the one left by the open when the bytes show a problem.
  if (engine.facts.format == LibraryFormat::NONE) {
    engine.refusal = "it is no library";
  } else if (!engine.facts.damage.empty()) {
    engine.refusal = engine.facts.damage;
  }
  // The digest is taken even for a refused file; the handle is closed only after both callbacks
  // are done with it.
  if (withDigest) {
    Pieces pieces = {file, 0, std::vector<unsigned char>(65536)};
    engine.sha256 = Sha256(NextPieceOf, &pieces);
  }
  CloseFile(file);
  return engine;
}
