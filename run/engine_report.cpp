#include "run/engine_report.h"

#include <cstdint>
#include <cstdio>
#include <vector>

#include "output/print.h"
#include "platform/digest.h"
#include "platform/file.h"
#include "platform/library.h"
#include "run/engine_contract.h"
#include "run/engine_search.h"

namespace {

uint32_t LittleEndian(const std::string& bytes, size_t at, size_t width) {
  uint32_t value = 0;
  for (size_t i = width; i-- > 0;) {
    value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
  }
  return value;
}

// The number in hexadecimal, at least `digits` of them.
std::string HexNumber(uint32_t number, int digits) {
  char text[16];
  if (std::snprintf(text, sizeof text, "%0*x", digits, number) < 0) {
    return std::string();
  }
  return text;
}

// What a file is built for, from its header: an ELF file (a Linux
// library) or a PE file (a Windows one), and its processor. Empty when the
// bytes are neither.
std::string BuiltFor(const std::string& bytes) {
  if (bytes.size() >= 20 &&
      bytes.compare(0, 4,
                    "\x7f"
                    "ELF") == 0 &&
      bytes[5] == 1) {
    uint32_t machine = LittleEndian(bytes, 18, 2);
    const char* name = machine == 62    ? "x86-64"
                       : machine == 3   ? "x86"
                       : machine == 183 ? "AArch64"
                       : machine == 40  ? "ARM"
                                        : nullptr;
    return std::string("Linux ") + (name != nullptr ? name : "machine " + std::to_string(machine));
  }
  if (bytes.size() >= 0x40 && bytes.compare(0, 2, "MZ") == 0) {
    size_t header = LittleEndian(bytes, 0x3C, 4);
    if (header <= bytes.size() - 6 && bytes.compare(header, 4, std::string("PE\0\0", 4)) == 0) {
      uint32_t machine = LittleEndian(bytes, header + 4, 2);
      const char* name = machine == 0x8664   ? "x86-64"
                         : machine == 0x14C  ? "x86"
                         : machine == 0xAA64 ? "ARM64"
                         : machine == 0x1C4  ? "ARM"
                                             : nullptr;
      return std::string("Windows ") + (name != nullptr ? name : "machine 0x" + HexNumber(machine, 4));
    }
  }
  return std::string();
}

std::string Hex(const std::string& bytes) {
  std::string hex;
  for (char byte : bytes) {
    hex += HexNumber(static_cast<unsigned char>(byte), 2);
  }
  return hex;
}

void PrintPath(const std::u16string& path) { PrintWide(path.c_str(), path.size()); }

const char* Describe(PlaceFound found) {
  switch (found) {
    case PlaceFound::NOT_SEARCHED:
      return "not a full path, never searched";
    case PlaceFound::NOTHING:
      return "missing";
    case PlaceFound::FOLDER:
      return "a folder, passed over";
    case PlaceFound::ENGINE:
      break;
  }
  return "found";
}

bool WouldNotLoad(const std::string& why) {
  PrintFormat("A run would not load it: %s.\n", why.c_str());
  return false;
}

}  // namespace

std::string ProgramBuiltFor() {
  std::string bytes;
  return ReadWholeFile(ExecutablePath(), &bytes) ? BuiltFor(bytes) : std::string();
}

bool ShowEngineReport() {
  std::vector<SearchedPlace> places;
  std::u16string engine = FindEngineFile(&places);
  PrintWide(ENGINE_LIBRARY_NAME, sizeof ENGINE_LIBRARY_NAME / sizeof ENGINE_LIBRARY_NAME[0]);
  Print(" is looked for in this order:\n");
  for (const SearchedPlace& place : places) {
    Print("  ");
    PrintPath(place.path);
    PrintFormat(": %s\n", Describe(place.found));
  }
  if (engine.empty()) {
    Print("No file of that name: a run would find no engine.\n");
    return false;
  }

  Print("Engine: ");
  PrintPath(engine);
  Print("\n");
  std::string bytes;
  if (!ReadWholeFile(engine, &bytes)) {
    return WouldNotLoad("it cannot be read");
  }
  std::string builtFor = BuiltFor(bytes);
  PrintFormat("  Built for: %s\n", builtFor.empty() ? "unknown, no library" : builtFor.c_str());
  std::string version = LibraryFileVersion(engine);
  if (!version.empty()) {
    PrintFormat("  File version: %s\n", version.c_str());
  }
  PrintFormat("  Size: %s bytes\n", std::to_string(bytes.size()).c_str());
  PrintFormat("  SHA-256: %s\n", Hex(Sha256(bytes)).c_str());

  if (builtFor.empty()) {
    return WouldNotLoad("it is no library");
  }
  std::string program = ProgramBuiltFor();
  if (!program.empty() && builtFor != program) {
    return WouldNotLoad("it is built for " + builtFor + ", and this program for " + program);
  }
  const std::vector<const char*> entryPoints = {CONFIG_FROM_XML_FILE_NAME, GET_RETURN_CODE_MESSAGE_NAME};
  std::vector<bool> present;
  std::string failure;
  if (!ReadLibraryExports(engine, entryPoints, &present, &failure)) {
    return WouldNotLoad(failure);
  }
  bool both = true;
  for (size_t i = 0; i < entryPoints.size(); ++i) {
    PrintFormat("  %s: %s\n", entryPoints[i], present[i] ? "present" : "missing");
    both = both && present[i];
  }
  if (!both) {
    return WouldNotLoad("an entry point is missing");
  }
  Print("A run would use this engine.\n");
  return true;
}
