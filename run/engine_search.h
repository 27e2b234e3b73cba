// Where the engine is looked for, and which file is taken.
#pragma once

#include <string>
#include <vector>

#include "platform/library.h"

// One place the search looked at, in its order.
enum class PlaceFound {
  NOT_SEARCHED,  // a directory that is no full path: never looked in
  NOTHING,       // no Quennix.dll there
  FOLDER,        // a folder of that name, passed over
  // A folder that cannot be searched: whether it holds the engine cannot be
  // known, so the search stops here, and no engine loads.
  UNSEARCHABLE,
  // Anything else of that name (a file, a pipe, a device, a link even one
  // that leads nowhere): the engine. The search stops here.
  ENGINE,
};
struct SearchedPlace {
  std::u16string path;  // the directory itself when NOT_SEARCHED
  PlaceFound found;
};

// The engine's file, ENGINE_LIBRARY_NAME, as a full path: the first entry
// of that name that is no folder, or the first place that cannot be
// searched, in the directories of the system's standard search
// (LibraryDirectories: the executable's own directory first); empty when no
// directory holds one. Only absolute directories take part: the current
// directory, and an empty, "." or relative entry that would stand for it,
// never do, so an engine left wherever the operator stands is never loaded.
// When `places` is given, every place looked at is added to it.
std::u16string FindEngineFile(std::vector<SearchedPlace>* places);

// Loads the engine found by FindEngineFile, always by its full path.
//
// The first file of that name is the engine. It is read first
// (ReadEngineFile), and only a regular file whose headers and loaded parts
// lie whole within it reaches the system's loader. When it cannot be loaded
// (not a regular file, cut short, damaged, another architecture's, lacking
// a library or a symbol it needs) the load fails there, as the system's own search would: a configuration
// written by an engine further down the search, one the operator did not
// mean, is worse than none. Returns null when no engine was loaded.
LibraryHandle OpenEngineLibrary();
