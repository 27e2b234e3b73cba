/*
 * Prints where the engine is looked for and whether a run would use what is found. The report
 * lists each searched place and its outcome. It then gives the chosen file's target, version, size
 * and digest, warns when others may change the file or its folder, and lists its imports and entry
 * points. ShowEngineReport returns true only when every check passes. The first failing check
 * prints one line through WouldNotLoad and returns false.
 */
#include "run/engine_report.h"

#include <cstdint>
#include <cstdio>
#include <vector>

#include "output/print.h"
#include "platform/file.h"
#include "platform/library.h"
#include "platform/text.h"
#include "run/engine_contract.h"
#include "run/engine_file.h"
#include "run/engine_search.h"

namespace {

// Two lowercase digits per byte, high half first: byte 0xA5 gives "a5", a 32-byte digest 64
// characters.
std::string Hex(const std::string& bytes) {
  const char* digits = "0123456789abcdef";
  std::string hex;
  for (char byte : bytes) {
    // The unsigned char cast keeps bytes above 0x7F from shifting as negative values.
    unsigned value = static_cast<unsigned char>(byte);
    hex += digits[value >> 4];
    hex += digits[value & 0xF];
  }
  return hex;
}

void PrintPath(const std::u16string& path) { PrintWide(path.c_str(), path.size()); }

// ENGINE leaves the switch and gets "found".
const char* Describe(PlaceFound found) {
  switch (found) {
    case PlaceFound::NOT_SEARCHED:
      return "not a full path, never searched";
    case PlaceFound::NOTHING:
      return "missing";
    case PlaceFound::FOLDER:
      return "a folder, passed over";
    case PlaceFound::UNSEARCHABLE:
      return "the folder cannot be searched, so the search stops here";
    case PlaceFound::ENGINE:
      break;
  }
  return "found";
}

// Always false, so each check can return its result directly.
bool WouldNotLoad(const std::string& why) {
  PrintFormat("A run would not load it: %s.\n", why.c_str());
  return false;
}

// The system's own libraries that no folder holds: API sets, which the
// loader resolves by name.
bool IsApiSet(const std::string& name) {
  // Only ASCII letters are lowered: "API-MS-Win-Core.dll" matches the "api-ms-" prefix.
  std::string lower;
  for (char letter : name) {
    lower.push_back(letter >= 'A' && letter <= 'Z' ? static_cast<char>(letter - 'A' + 'a') : letter);
  }
  return lower.compare(0, 7, "api-ms-") == 0 || lower.compare(0, 7, "ext-ms-") == 0;
}

// Where the engine's imports are, each on a line; the first one found
// nowhere a run looks, or empty.
std::string ShowImports(const std::u16string& engine, const std::vector<std::string>& imports) {
  // For each import the directories are tried in order, and the first entry that is not a folder
  // ends the search for it.
  std::vector<std::u16string> directories = ImportDirectories(engine);
  std::string missing;
  for (const std::string& name : imports) {
    // A name from the file, shown as text like a path.
    std::u16string wide = WideText(name);
    Print("  Imports ");
    PrintPath(wide);
    Print(": ");
    if (IsApiSet(name)) {
      Print("an API set of the system\n");
      continue;
    }
    bool found = false;
    for (const std::u16string& directory : directories) {
      std::u16string path = PathInDirectory(directory, wide.c_str());
      if (KindOfPath(path) == PathKind::NOT_A_FOLDER) {
        PrintPath(path);
        Print("\n");
        found = true;
        break;
      }
    }
    if (!found) {
      Print("found nowhere a run looks\n");
      // Only the first import found nowhere is kept, for the refusal line.
      if (missing.empty()) {
        missing = name;
      }
    }
  }
  return missing;
}

void WarnIfOthersMayChange(const char* what, const std::u16string& path) {
  // An empty answer means nobody else, and nothing is printed.
  std::string who = WhoElseMayChange(path);
  if (!who.empty()) {
    PrintFormat("Warning: %s may be changed by %s: ", what, who.c_str());
    PrintPath(path);
    Print("\n");
  }
}

std::u16string FolderOf(const std::u16string& path) {
  // The trailing separator is kept: "C:\\a\\Quennix.dll" gives "C:\\a\\", and a path with no
  // separator gives an empty folder.
  size_t separator = path.find_last_of(u"/\\");
  return separator == std::u16string::npos ? std::u16string() : path.substr(0, separator + 1);
}

}  // namespace

std::string ProgramBuiltFor() {
  std::u16string program = ExecutablePath();
  return ReadEngineFile(program, false).facts.builtFor;
}

bool ShowEngineReport(const std::string& programBuiltFor) {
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
  // Even with a file found, a last place that could not be searched leaves the outcome unknown, so
  // no engine is named.
  if (places.back().found == PlaceFound::UNSEARCHABLE) {
    return WouldNotLoad("whether an engine is there cannot be known");
  }

  Print("Engine: ");
  PrintPath(engine);
  Print("\n");
  EngineFile file = ReadEngineFile(engine, true);
  // Without a regular file there are no facts to show, only why it was not opened.
  if (!file.opened) {
    return WouldNotLoad(file.refusal);
  }
  const LibraryFacts& facts = file.facts;
  PrintFormat("  Built for: %s\n", facts.builtFor.empty() ? "unknown, no library" : facts.builtFor.c_str());
  if (!facts.fileVersion.empty()) {
    PrintFormat("  File version: %s\n", facts.fileVersion.c_str());
  }
  PrintFormat("  Size: %s bytes\n", std::to_string(file.size).c_str());
  PrintFormat("  SHA-256: %s\n", file.sha256.empty() ? "cannot be computed" : Hex(file.sha256).c_str());
  WarnIfOthersMayChange("the engine", engine);
  WarnIfOthersMayChange("the engine's folder", FolderOf(engine));

  // This is checked after size, digest and warnings are printed, so a refused file is still
  // described.
  if (!file.refusal.empty()) {
    return WouldNotLoad(file.refusal);
  }
  // An empty target for this program skips the comparison.
  if (!programBuiltFor.empty() && facts.builtFor != programBuiltFor) {
    return WouldNotLoad("it is built for " + facts.builtFor + ", and this program for " + programBuiltFor);
  }
  // Imports are listed now, but a missing import is reported only after the entry points, so a
  // missing entry point takes precedence.
  std::string missingImport = ShowImports(engine, facts.imports);
  const char* entryPoints[] = {CONFIG_FROM_XML_FILE_NAME, GET_RETURN_CODE_MESSAGE_NAME};
  bool both = true;
  // The exported flags follow the order in which ReadEngineFile passed these two names.
  for (size_t i = 0; i < 2; ++i) {
    PrintFormat("  %s: %s\n", entryPoints[i], facts.exported[i] ? "present" : "missing");
    both = both && facts.exported[i];
  }
  if (!both) {
    return WouldNotLoad("an entry point is missing");
  }
  if (!missingImport.empty()) {
    return WouldNotLoad(missingImport + ", which it imports, is found nowhere a run looks");
  }
  Print("A run would use this engine.\n");
  return true;
}
