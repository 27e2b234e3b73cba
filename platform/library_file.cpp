/*
 * Reads what a dynamic library's bytes tell without loading it: its format, the machine it was
 * built for, which of the asked-for names it exports, for PE its imports and file version, or in
 * words why it is damaged. ReadLibraryFacts tells ELF from PE by the first bytes and hands a
 * Source to ReadElf or ReadPe. Every read goes through ReadAt, which refuses any range outside the
 * file's size and serves short reads from a 64 KiB window it refills as needed. Image addresses
 * become file offsets through ElfOffset or PeOffset before any table is read, and counts read from
 * the file are capped by MAX_ENTRIES. Once damage is recorded no further table is read, and every
 * export mark is cleared again.
 */
#include "platform/library_file.h"

#include <algorithm>
#include <cstring>

namespace {

// Counts past these are taken for damage, not read: far more than any
// engine has, small enough that a damaged count costs little time.
constexpr uint64_t MAX_ENTRIES = uint64_t{1} << 20;
// A longer name is not read: Name returns false, so an ELF symbol of such a name is skipped, while
// in a PE table it counts as damage.
constexpr size_t MAX_NAME = 512;

// Bounded little-endian reads through a small window, so that the many
// short reads of a table cost one read of the file each 64 KiB.
struct Source {
  // Gives the file's size and its read callback; every range is checked against that size before
  // the callback is called.
  const LibraryFileBytes* file;
  // The window holds the file's bytes from windowStart for windowLength bytes; a windowLength of 0
  // means it holds nothing.
  uint64_t windowStart;
  size_t windowLength;
  // Its size, 65536 from ReadLibraryFacts, bounds both each refill and the largest read served
  // from the window.
  std::vector<unsigned char> window;
};

// Written as a subtraction so that no sum can wrap: in a 100-byte file, offset 90 with length 20
// fails since 20 > 10, and an offset near 2^64 fails the first test instead of wrapping to a small
// end.
bool Within(const Source& source, uint64_t offset, uint64_t length) {
  return offset <= source.file->size && length <= source.file->size - offset;
}

bool ReadAt(Source* source, uint64_t offset, void* buffer, size_t length) {
  if (!Within(*source, offset, length)) {
    return false;
  }
  // Served from the window when the whole range lies in it, again tested without adding offset and
  // length.
  if (offset >= source->windowStart && length <= source->windowLength &&
      offset - source->windowStart <= source->windowLength - length) {
    std::memcpy(buffer, source->window.data() + (offset - source->windowStart), length);
    return true;
  }
  // A read larger than the window goes straight to the file and leaves the window as it was.
  if (length > source->window.size()) {
    return source->file->read(source->file->context, offset, buffer, length);
  }
  // The refill starts at `offset` and takes as much as the window holds or the file still has: in
  // a 70000-byte file a read at 65000 fills 5000 bytes, and Within has already shown that `length`
  // fits in those.
  size_t fill = static_cast<size_t>(std::min<uint64_t>(source->window.size(), source->file->size - offset));
  // Emptied first, so that a failed refill leaves no old bytes standing for the new range.
  source->windowLength = 0;
  if (!source->file->read(source->file->context, offset, source->window.data(), fill)) {
    return false;
  }
  source->windowStart = offset;
  source->windowLength = fill;
  std::memcpy(buffer, source->window.data(), length);
  return true;
}

// An unsigned little-endian number of `width` bytes (at most 8); false
// when it lies outside the file.
bool Number(Source* source, uint64_t offset, size_t width, uint64_t* value) {
  // Zero-filled, so a width under 8 leaves the high bytes of the value zero.
  unsigned char bytes[8] = {};
  if (width > sizeof bytes || !ReadAt(source, offset, bytes, width)) {
    return false;
  }
  *value = 0;
  // Built from the last byte down: bytes 34 12 at width 2 give 0x1234, and a width of 0 gives 0.
  for (size_t i = width; i-- > 0;) {
    *value = (*value << 8) | bytes[i];  // NOLINT: i < width <= 8
  }
  return true;
}

// A zero-terminated name of at most MAX_NAME bytes, wholly within
// [offset, limit); false otherwise.
bool Name(Source* source, uint64_t offset, uint64_t limit, std::string* name) {
  name->clear();
  // Stops true at the first zero byte; reaching `limit` first, or a name past MAX_NAME, is false,
  // so a 512-byte name is read and a 513-byte one is not.
  for (uint64_t at = offset; at < limit && name->size() <= MAX_NAME; ++at) {
    char unit = 0;
    if (!ReadAt(source, at, &unit, 1)) {
      return false;
    }
    if (unit == 0) {
      return true;
    }
    name->push_back(unit);
  }
  return false;
}

// Lower-case hex with the 0x prefix and at least one digit: 0 gives "0x0", 0x1c4 gives "0x1c4".
std::string Hex(uint64_t number) {
  const char* digits = "0123456789abcdef";
  std::string text;
  do {
    text.insert(text.begin(), digits[number & 0xF]);
    number >>= 4;
  } while (number != 0);
  return "0x" + text;
}

// The file offset of `length` bytes at `address`, when a part of the file
// loaded at `partAddress` (an ELF segment, a PE section), whose first
// `partSize` bytes come from `partOffset`, holds them all.
bool InPart(uint64_t address, uint64_t length, uint64_t partAddress, uint64_t partSize, uint64_t partOffset,
            uint64_t* offset) {
  // Both tests subtract so that nothing wraps. Address 0x1010 with length 8, in a part at 0x1000
  // of 0x100 bytes from file offset 0x400, gives offset 0x410; address 0x10FC with length 8 runs
  // past the part and is refused.
  if (address < partAddress || address - partAddress > partSize ||
      length > partSize - (address - partAddress)) {
    return false;
  }
  *offset = partOffset + (address - partAddress);
  return true;
}

// The message for a part whose end, taken from the headers, lies beyond the file's size.
std::string CutShort(uint64_t end, uint64_t size) {
  return "it is cut short: a part the loader maps ends at byte " + std::to_string(end) +
         ", and the file has " + std::to_string(size);
}

// --- ELF ------------------------------------------------------------------------

struct ElfLayout {
  // Chosen from the ELF class byte: true for a 64-bit file.
  bool wide;  // 64-bit
  // 8 or 4: the size of the header's address fields and of each dynamic entry's tag and value.
  size_t word;
};

struct Segment {
  // offset and fileSize place the segment's bytes in the file; address is where the loader puts
  // them, and memorySize may exceed fileSize.
  uint64_t offset, address, fileSize, memorySize;
};

// The machines the report names by word; any other is given by its number.
std::string ElfMachine(uint64_t machine) {
  switch (machine) {
    case 62:
      return "x86-64";
    case 3:
      return "x86";
    case 183:
      return "AArch64";
    case 40:
      return "ARM";
    default:
      return "machine " + std::to_string(machine);
  }
}

// The file offset of `length` bytes at the address, when a loaded segment
// holds them in the file's part of it.
bool ElfOffset(const std::vector<Segment>& loads, uint64_t address, uint64_t length, uint64_t* offset) {
  // Only the file's part of each segment counts, so bytes that exist only in memory are never
  // found; the first segment that holds the whole range gives the offset.
  for (const Segment& load : loads) {
    if (InPart(address, length, load.address, load.fileSize, load.offset, offset)) {
      return true;
    }
  }
  return false;
}

// How many entries the dynamic symbol table has, from the symbol hash
// table (DT_HASH) or the GNU one; false when neither can be read.
bool ElfSymbolCount(Source* source, const ElfLayout& elf, const std::vector<Segment>& loads, uint64_t hash,
                    uint64_t gnuHash, uint64_t* count) {
  uint64_t at = 0;
  if (hash != 0) {
    // With a symbol hash table, its second 32-bit word is taken as the symbol count, refused above
    // MAX_ENTRIES.
    return ElfOffset(loads, hash, 8, &at) && Number(source, at + 4, 4, count) && *count <= MAX_ENTRIES;
  }
  uint64_t buckets = 0, symbolOffset = 0, bloomWords = 0;
  // The GNU table starts with 16 bytes holding the bucket count, symbolOffset and bloom word count
  // at 0, 4 and 8; the bloom words, each of the file's word size, come next, then the 4-byte
  // buckets.
  if (gnuHash == 0 || !ElfOffset(loads, gnuHash, 16, &at) || !Number(source, at, 4, &buckets) ||
      !Number(source, at + 4, 4, &symbolOffset) || !Number(source, at + 8, 4, &bloomWords) ||
      buckets > MAX_ENTRIES || bloomWords > MAX_ENTRIES || symbolOffset > MAX_ENTRIES) {
    return false;
  }
  uint64_t bucketAt = at + 16 + bloomWords * elf.word;
  uint64_t last = 0;
  // The highest symbol index any bucket starts at gives the last chain, which must be walked to
  // find the table's end.
  for (uint64_t i = 0; i < buckets; ++i) {
    uint64_t first = 0;
    if (!Number(source, bucketAt + 4 * i, 4, &first)) {
      return false;
    }
    last = std::max(last, first);
  }
  // No bucket reaches symbolOffset, so only the symbols before it exist: all-zero buckets give a
  // count of symbolOffset.
  if (last < symbolOffset) {
    *count = symbolOffset;
    return true;
  }
  uint64_t chainAt = bucketAt + 4 * buckets;
  // Walks the last chain until an entry with its low bit set, which ends it. With symbolOffset 5
  // and highest bucket 9, an even entry for 9 and an odd one for 10 give a count of 11; the walk
  // gives up after MAX_ENTRIES entries.
  for (uint64_t index = last; index - symbolOffset < MAX_ENTRIES; ++index) {
    uint64_t value = 0;
    if (!Number(source, chainAt + 4 * (index - symbolOffset), 4, &value)) {
      return false;
    }
    if ((value & 1) != 0) {
      *count = index + 1;
      return true;
    }
  }
  return false;
}

// Follows the path the loader takes to the dynamic symbols: header, program headers, dynamic
// section, the tables it names, then each symbol, recording the first damage met and stopping
// there.
void ReadElf(Source* source, LibraryFacts* facts, const std::vector<const char*>& names) {
  facts->format = LibraryFormat::ELF;
  uint64_t elfClass = 0, data = 0, type = 0, machine = 0;
  // Unreadable bytes leave 0, which falls into the refusal below with everything else that is not
  // a little-endian class 1 or 2.
  Number(source, 4, 1, &elfClass);
  Number(source, 5, 1, &data);
  if ((elfClass != 1 && elfClass != 2) || data != 1) {
    facts->builtFor = "Linux, an unknown kind";
    facts->damage = "it is not a little-endian 32-bit or 64-bit ELF file";
    return;
  }
  ElfLayout elf = {elfClass == 2, elfClass == 2 ? size_t{8} : size_t{4}};
  uint64_t headerSize = elf.wide ? 64 : 52;
  // builtFor is set as soon as the machine is read, so even a file found damaged later names its
  // machine.
  if (!Number(source, 16, 2, &type) || !Number(source, 18, 2, &machine)) {
    facts->damage = "it is cut short: its header needs " + std::to_string(headerSize) + " bytes";
    return;
  }
  facts->builtFor = "Linux " + ElfMachine(machine);
  uint64_t tableAt = 0, entrySize = 0, entries = 0;
  // The program header table's offset, entry size and entry count lie at different places in
  // 32-bit and 64-bit headers.
  if (!Number(source, elf.wide ? 32 : 28, elf.word, &tableAt) ||
      !Number(source, elf.wide ? 54 : 42, 2, &entrySize) ||
      !Number(source, elf.wide ? 56 : 44, 2, &entries)) {
    facts->damage = "it is cut short: its header needs " + std::to_string(headerSize) + " bytes";
    return;
  }
  if (type != 3) {
    facts->damage = "it is no shared library (ELF type " + std::to_string(type) + ")";
    return;
  }
  // The entry size must be exactly 56 or 32 for the class, and at least one entry is needed.
  uint64_t wantedSize = elf.wide ? 56 : 32;
  if (entrySize != wantedSize || entries == 0) {
    facts->damage = "its program header table is damaged";
    return;
  }
  // Both factors come from 16-bit fields, so the product cannot wrap.
  if (!Within(*source, tableAt, entries * entrySize)) {
    facts->damage = "it is cut short: its program header table ends past the end of the file";
    return;
  }
  std::vector<Segment> loads;
  Segment dynamic = {0, 0, 0, 0};
  bool hasDynamic = false;
  for (uint64_t i = 0; i < entries; ++i) {
    uint64_t at = tableAt + i * entrySize;
    uint64_t kind = 0;
    Segment segment = {0, 0, 0, 0};
    // Kind, file offset, address, file size and memory size, at places that differ between 32-bit
    // and 64-bit entries.
    bool read = Number(source, at, 4, &kind) &&
                Number(source, at + (elf.wide ? 8 : 4), elf.word, &segment.offset) &&
                Number(source, at + (elf.wide ? 16 : 8), elf.word, &segment.address) &&
                Number(source, at + (elf.wide ? 32 : 16), elf.word, &segment.fileSize) &&
                Number(source, at + (elf.wide ? 40 : 20), elf.word, &segment.memorySize);
    if (!read) {
      facts->damage = "its program header table is damaged";
      return;
    }
    // Kind 1 entries are kept as loaded segments and kind 2 as the dynamic section, the last such
    // entry winning.
    if (kind == 1) {
      if (!Within(*source, segment.offset, segment.fileSize)) {
        // When offset plus fileSize would pass 2^64 the table itself is damaged; otherwise the
        // report names where the segment ends against the file's size.
        facts->damage = segment.offset > UINT64_MAX - segment.fileSize
                            ? "its program header table is damaged"
                            : CutShort(segment.offset + segment.fileSize, source->file->size);
        return;
      }
      // A segment cannot bring more bytes from the file than it takes in memory.
      if (segment.fileSize > segment.memorySize) {
        facts->damage = "its program header table is damaged";
        return;
      }
      loads.push_back(segment);
    } else if (kind == 2) {
      dynamic = segment;
      hasDynamic = true;
    }
  }
  if (loads.empty() || !hasDynamic) {
    facts->damage = loads.empty() ? "it has no loadable segment" : "it has no dynamic section";
    return;
  }
  uint64_t dynamicAt = 0;
  // The dynamic section's file bytes must lie wholly in a loaded segment's file part.
  if (!ElfOffset(loads, dynamic.address, dynamic.fileSize, &dynamicAt)) {
    facts->damage = "its dynamic section lies outside what the loader maps";
    return;
  }
  // The dynamic section's tables, each of which the loader reads at load.
  uint64_t strings = 0, stringsSize = 0, symbols = 0, hash = 0, gnuHash = 0;
  struct Table {
    uint64_t addressTag, sizeTag, address, size;
  };
  // Pairs of an address tag and the tag of its size; every table the dynamic section sets must
  // then lie, whole, in what the loader maps.
  std::vector<Table> tables = {{7, 8, 0, 0}, {17, 18, 0, 0}, {23, 2, 0, 0}, {25, 27, 0, 0}, {26, 28, 0, 0}};
  uint64_t entryBytes = 2 * elf.word;
  // Two-word entries are read until a zero tag or until the next entry would pass the section's
  // file size; a later entry of the same tag overrides an earlier one.
  for (uint64_t at = dynamicAt; at - dynamicAt + entryBytes <= dynamic.fileSize; at += entryBytes) {
    uint64_t tag = 0, value = 0;
    if (!Number(source, at, elf.word, &tag) || !Number(source, at + elf.word, elf.word, &value)) {
      facts->damage = "its dynamic section is damaged";
      return;
    }
    if (tag == 0) {
      break;
    }
    strings = tag == 5 ? value : strings;
    symbols = tag == 6 ? value : symbols;
    stringsSize = tag == 10 ? value : stringsSize;
    hash = tag == 4 ? value : hash;
    gnuHash = tag == 0x6ffffef5 ? value : gnuHash;
    for (Table& table : tables) {
      table.address = tag == table.addressTag ? value : table.address;
      table.size = tag == table.sizeTag ? value : table.size;
    }
  }
  uint64_t ignored = 0;
  // The string and symbol tables are both needed, and the strings must be mapped for their whole
  // size.
  if (strings == 0 || symbols == 0 || !ElfOffset(loads, strings, stringsSize, &ignored)) {
    facts->damage = "its dynamic string table lies outside what the loader maps";
    return;
  }
  for (const Table& table : tables) {
    if (table.address != 0 && !ElfOffset(loads, table.address, table.size, &ignored)) {
      facts->damage = "a table of its dynamic section lies outside what the loader maps";
      return;
    }
  }
  uint64_t count = 0;
  if (!ElfSymbolCount(source, elf, loads, hash, gnuHash, &count)) {
    facts->damage = "its symbol hash table is damaged";
    return;
  }
  uint64_t symbolSize = elf.wide ? 24 : 16;
  uint64_t symbolsAt = 0, stringsAt = 0;
  // The count is at most MAX_ENTRIES and a symbol 24 bytes at most, so the product stays far from
  // wrapping.
  if (!ElfOffset(loads, symbols, count * symbolSize, &symbolsAt) ||
      !ElfOffset(loads, strings, stringsSize, &stringsAt)) {
    facts->damage = "its dynamic symbol table lies outside what the loader maps";
    return;
  }
  for (uint64_t i = 0; i < count; ++i) {
    uint64_t at = symbolsAt + i * symbolSize;
    uint64_t name = 0, info = 0, section = 0;
    // Name offset at 0; the info byte and section index at 4 and 6 in 64-bit entries, at 12 and 14
    // in 32-bit ones.
    if (!Number(source, at, 4, &name) || !Number(source, at + (elf.wide ? 4 : 12), 1, &info) ||
        !Number(source, at + (elf.wide ? 6 : 14), 2, &section)) {
      facts->damage = "its dynamic symbol table is damaged";
      return;
    }
    // The info byte's high four bits are the binding. An entry with section 0, a binding other
    // than 1 or 2, or an unreadable name is skipped, never taken for damage.
    uint64_t binding = info >> 4;
    std::string text;
    if (section == 0 || (binding != 1 && binding != 2) || name >= stringsSize ||
        !Name(source, stringsAt + name, stringsAt + stringsSize, &text)) {
      continue;
    }
    // Every entry of `names` equal to the text is marked, duplicates included.
    for (size_t n = 0; n < names.size(); ++n) {
      if (text == names[n]) {
        facts->exported[n] = true;
      }
    }
  }
}

// --- PE -------------------------------------------------------------------------

struct Section {
  // address and virtualSize place the section in the image; offset and rawSize place its bytes in
  // the file.
  uint64_t address, virtualSize, offset, rawSize;
};

struct PeImage {
  // Bytes at the start of the file that the image holds at the same addresses.
  uint64_t headersSize;
  std::vector<Section> sections;
};

// Unknown machines are given in hex padded to four digits: 0x1f0 gives "machine 0x01f0".
std::string PeMachine(uint64_t machine) {
  switch (machine) {
    case 0x8664:
      return "x86-64";
    case 0x14C:
      return "x86";
    case 0xAA64:
      return "ARM64";
    case 0x1C4:
      return "ARM";
    default: {
      std::string hex = Hex(machine).substr(2);
      return "machine 0x" + std::string(hex.size() < 4 ? 4 - hex.size() : 0, '0') + hex;
    }
  }
}

// The file offset of `length` bytes at the image address (RVA), when the
// file holds them.
bool PeOffset(const PeImage& image, uint64_t address, uint64_t length, uint64_t* offset) {
  // An address inside the headers is its own file offset; otherwise the first section whose raw
  // bytes hold the whole range gives it.
  if (address < image.headersSize && length <= image.headersSize - address) {
    *offset = address;
    return true;
  }
  for (const Section& section : image.sections) {
    if (InPart(address, length, section.address, section.rawSize, section.offset, offset)) {
      return true;
    }
  }
  return false;
}

// A zero-terminated name at the image address.
bool PeName(Source* source, const PeImage& image, uint64_t address, std::string* name) {
  uint64_t at = 0;
  // Only the name's first byte must be mapped; the name may then run on to the end of the file.
  return PeOffset(image, address, 1, &at) && Name(source, at, source->file->size, name);
}

void ReadExports(Source* source, const PeImage& image, uint64_t address, LibraryFacts* facts,
                 const std::vector<const char*>& names) {
  uint64_t at = 0, count = 0, nameTable = 0, tableAt = 0;
  if (address == 0) {
    return;
  }
  // The export directory is 40 bytes; the name count at 24 and the address of the name table at 32
  // are read, and the table of `count` 4-byte addresses must map whole.
  if (!PeOffset(image, address, 40, &at) || !Number(source, at + 24, 4, &count) ||
      !Number(source, at + 32, 4, &nameTable) || count > MAX_ENTRIES ||
      !PeOffset(image, nameTable, count * 4, &tableAt)) {
    facts->damage = "its export table is damaged";
    return;
  }
  for (uint64_t i = 0; i < count; ++i) {
    uint64_t nameAddress = 0;
    std::string text;
    // One name that cannot be read makes the whole table damaged, and the caller then clears every
    // mark.
    if (!Number(source, tableAt + 4 * i, 4, &nameAddress) || !PeName(source, image, nameAddress, &text)) {
      facts->damage = "its export table is damaged";
      return;
    }
    for (size_t n = 0; n < names.size(); ++n) {
      if (text == names[n]) {
        facts->exported[n] = true;
      }
    }
  }
}

// Import descriptors are 20 bytes, with the lookup table at 0, the name at 12 and the thunks at
// 16; an all-zero descriptor ends the list, and names are kept in order, duplicates included.
void ReadImports(Source* source, const PeImage& image, uint64_t address, LibraryFacts* facts) {
  if (address == 0) {
    return;
  }
  for (uint64_t i = 0; i < MAX_ENTRIES; ++i) {
    uint64_t at = 0, lookup = 0, name = 0, thunks = 0;
    if (!PeOffset(image, address + 20 * i, 20, &at) || !Number(source, at, 4, &lookup) ||
        !Number(source, at + 12, 4, &name) || !Number(source, at + 16, 4, &thunks)) {
      facts->damage = "its import table is damaged";
      return;
    }
    if (lookup == 0 && name == 0 && thunks == 0) {
      return;
    }
    std::string text;
    if (!PeName(source, image, name, &text)) {
      facts->damage = "its import table is damaged";
      return;
    }
    facts->imports.push_back(text);
  }
  // MAX_ENTRIES descriptors passed without an all-zero one.
  facts->damage = "its import table is damaged";
}

// The first entry of a resource directory with the id, or its first entry
// when `id` is 0; its offset from the resource root, with the subdirectory
// bit.
bool ResourceEntry(Source* source, uint64_t rootAt, uint64_t directory, uint64_t id, uint64_t* entry) {
  // A directory has a 16-byte header with the named entry count at 12 and the id count at 14, then
  // 8-byte entries, named ones first.
  uint64_t named = 0, ids = 0;
  if (!Number(source, rootAt + directory + 12, 2, &named) ||
      !Number(source, rootAt + directory + 14, 2, &ids)) {
    return false;
  }
  for (uint64_t i = 0; i < named + ids; ++i) {
    uint64_t key = 0;
    uint64_t at = rootAt + directory + 16 + 8 * i;
    if (!Number(source, at, 4, &key) || !Number(source, at + 4, 4, entry)) {
      return false;
    }
    // An id is looked for only among the id entries, after the named ones; id 0 takes the first
    // entry of either kind.
    if (id == 0 || (i >= named && key == id)) {
      return true;
    }
  }
  return false;
}

void ReadVersion(Source* source, const PeImage& image, uint64_t address, uint64_t size, LibraryFacts* facts) {
  // The high bit of an entry's offset marks a subdirectory; the rest is its offset from the
  // resource root.
  constexpr uint64_t SUBDIRECTORY = 0x80000000u;
  uint64_t rootAt = 0, type = 0, name = 0, language = 0;
  // Type id 16, then its first name and that name's first language, which must be a data entry;
  // any miss leaves fileVersion empty and records no damage.
  if (address == 0 || !PeOffset(image, address, std::min<uint64_t>(size, 16), &rootAt) ||
      !ResourceEntry(source, rootAt, 0, 16, &type) || (type & SUBDIRECTORY) == 0 ||
      !ResourceEntry(source, rootAt, type & ~SUBDIRECTORY, 0, &name) || (name & SUBDIRECTORY) == 0 ||
      !ResourceEntry(source, rootAt, name & ~SUBDIRECTORY, 0, &language) || (language & SUBDIRECTORY) != 0) {
    return;
  }
  uint64_t dataAddress = 0, dataSize = 0, dataAt = 0;
  // A data entry gives the data's image address and size, which must map whole.
  if (!Number(source, rootAt + language, 4, &dataAddress) ||
      !Number(source, rootAt + language + 4, 4, &dataSize) ||
      !PeOffset(image, dataAddress, dataSize, &dataAt)) {
    return;
  }
  // The fixed part of the record, found by its signature on a 4-byte step.
  for (uint64_t at = 0; at + 16 <= dataSize && at < 4096; at += 4) {
    uint64_t signature = 0, high = 0, low = 0;
    if (Number(source, dataAt + at, 4, &signature) && signature == 0xFEEF04BDu &&
        Number(source, dataAt + at + 8, 4, &high) && Number(source, dataAt + at + 12, 4, &low)) {
      facts->fileVersion = std::to_string(high >> 16) + "." + std::to_string(high & 0xFFFF) + "." +
                           std::to_string(low >> 16) + "." + std::to_string(low & 0xFFFF);
      return;
    }
  }
}

// Reads the headers and the section table, then exports, imports and the version, each later table
// only while no damage is recorded.
void ReadPe(Source* source, LibraryFacts* facts, const std::vector<const char*>& names) {
  uint64_t header = 0, signature = 0;
  // The offset at 0x3C leads to the signature; without it the format is left unset and no damage
  // is recorded.
  if (!Number(source, 0x3C, 4, &header) || !Number(source, header, 4, &signature) || signature != 0x4550) {
    return;  // an MZ file of DOS, or too short to say: no Windows library
  }
  facts->format = LibraryFormat::PE;
  uint64_t machine = 0, sectionCount = 0, optionalSize = 0, magic = 0;
  // The optional header starts 24 bytes after the signature.
  uint64_t optional = header + 24;
  if (!Number(source, header + 4, 2, &machine)) {
    facts->builtFor = "Windows";
    facts->damage = "it is cut short: its header ends past the end of the file";
    return;
  }
  facts->builtFor = "Windows " + PeMachine(machine);
  if (!Number(source, header + 6, 2, &sectionCount) || !Number(source, header + 20, 2, &optionalSize) ||
      !Number(source, optional, 2, &magic)) {
    facts->damage = "it is cut short: its header ends past the end of the file";
    return;
  }
  if (magic != 0x10B && magic != 0x20B) {
    facts->damage = "its header is damaged";
    return;
  }
  bool wide = magic == 0x20B;
  // The data directories start 96 or 112 bytes into the optional header, the headers' size is at
  // 60, and the directory count lies just before the directories.
  uint64_t directories = optional + (wide ? 112 : 96);
  uint64_t directoryCount = 0;
  PeImage image = {0, {}};
  if (!Number(source, optional + 60, 4, &image.headersSize) ||
      !Number(source, optional + (wide ? 108 : 92), 4, &directoryCount)) {
    facts->damage = "it is cut short: its header ends past the end of the file";
    return;
  }
  // The directories claimed must fit, 8 bytes each, in the optional header's declared size: with
  // optionalSize 240 and directories 112 bytes in, at most 16 fit.
  if (optionalSize < directories - optional ||
      directoryCount > (optionalSize - (directories - optional)) / 8) {
    facts->damage = "its header is damaged";
    return;
  }
  uint64_t sectionTable = optional + optionalSize;
  // sectionCount is a 16-bit value, so 40 times it cannot wrap.
  if (!Within(*source, sectionTable, sectionCount * 40) || !Within(*source, 0, image.headersSize)) {
    facts->damage = "it is cut short: its headers end past the end of the file";
    return;
  }
  for (uint64_t i = 0; i < sectionCount; ++i) {
    Section section = {0, 0, 0, 0};
    uint64_t at = sectionTable + 40 * i;
    if (!Number(source, at + 8, 4, &section.virtualSize) || !Number(source, at + 12, 4, &section.address) ||
        !Number(source, at + 16, 4, &section.rawSize) || !Number(source, at + 20, 4, &section.offset)) {
      facts->damage = "its section table is damaged";
      return;
    }
    // A section with no raw bytes is kept, but PeOffset can place nothing in it.
    if (section.rawSize != 0 && !Within(*source, section.offset, section.rawSize)) {
      facts->damage = CutShort(section.offset + section.rawSize, source->file->size);
      return;
    }
    image.sections.push_back(section);
  }
  // The first three directories, read as exports, imports and resources, each an address and a
  // size; one the count leaves out stays 0, which the readers take for absent.
  uint64_t directory[3][2] = {};
  for (uint64_t i = 0; i < 3 && i < directoryCount; ++i) {
    if (!Number(source, directories + 8 * i, 4, &directory[i][0]) ||
        !Number(source, directories + 8 * i + 4, 4, &directory[i][1])) {
      facts->damage = "its header is damaged";
      return;
    }
  }
  ReadExports(source, image, directory[0][0], facts, names);
  if (facts->damage.empty()) {
    ReadImports(source, image, directory[1][0], facts);
  }
  if (facts->damage.empty()) {
    ReadVersion(source, image, directory[2][0], directory[2][1], facts);
  }
}

// Has no bounds check of its own: ReadAt has already checked the range against the buffer's size.
bool ReadMemory(void* context, uint64_t offset, void* buffer, size_t size) {
  std::memcpy(buffer, static_cast<const unsigned char*>(context) + offset, size);
  return true;
}

}  // namespace

LibraryFacts ReadLibraryFacts(const LibraryFileBytes& file, const std::vector<const char*>& names) {
  LibraryFacts facts;
  // One mark for each asked-for name, in the same order.
  facts.exported.assign(names.size(), false);
  // The window starts empty, so the first read fills it.
  Source source = {&file, 0, 0, std::vector<unsigned char>(65536)};
  unsigned char magic[4] = {};
  // With fewer than four bytes nothing is filled in and no damage is recorded.
  if (!ReadAt(&source, 0, magic, sizeof magic)) {
    return facts;
  }
  // ELF by its four-byte magic, PE by its two-byte start; a file starting otherwise is left
  // unrecognized.
  if (std::memcmp(magic,
                  "\x7f"
                  "ELF",
                  4) == 0) {
    ReadElf(&source, &facts, names);
  } else if (magic[0] == 'M' && magic[1] == 'Z') {
    ReadPe(&source, &facts, names);
  }
  // Damage found after some names were marked clears the marks, so no partly read table reports
  // exports.
  if (!facts.damage.empty()) {
    facts.exported.assign(names.size(), false);
  }
  return facts;
}

LibraryFacts ReadLibraryFactsInMemory(const unsigned char* bytes, size_t size,
                                      const std::vector<const char*>& names) {
  // The cast is only because the context is untyped; ReadMemory reads through it and never writes.
  LibraryFileBytes file = {ReadMemory, const_cast<unsigned char*>(bytes), size};  // NOLINT: only read
  return ReadLibraryFacts(file, names);
}
