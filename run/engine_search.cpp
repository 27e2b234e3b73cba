/*
 * Walks the library directories in search order, classifying the entry named like the engine in
 * each, and stops at the first entry that decides the search: one that is no folder, or one whose
 * kind cannot be known. OpenEngineLibrary runs the same search without recording places, and loads
 * the path only when ReadEngineFile raises no refusal.
 */
#include "run/engine_search.h"

#include "platform/file.h"
#include "run/engine_contract.h"
#include "run/engine_file.h"

std::u16string FindEngineFile(std::vector<SearchedPlace>* places) {
  for (const std::u16string& directory : LibraryDirectories()) {
    if (!IsAbsoluteDirectory(directory)) {
      if (places != nullptr) {
        places->push_back({directory, PlaceFound::NOT_SEARCHED});
      }
      continue;
    }
    std::u16string path = PathInDirectory(directory, ENGINE_LIBRARY_NAME);
    PathKind kind = KindOfPath(path);
    PlaceFound found = kind == PathKind::NOT_A_FOLDER ? PlaceFound::ENGINE
                       : kind == PathKind::FOLDER     ? PlaceFound::FOLDER
                       : kind == PathKind::UNKNOWN    ? PlaceFound::UNSEARCHABLE
                                                      : PlaceFound::NOTHING;
    if (places != nullptr) {
      places->push_back({path, found});
    }
    // Stopping on an unknown kind keeps a later directory's engine from being taken in its place.
    if (found == PlaceFound::ENGINE || found == PlaceFound::UNSEARCHABLE) {
      return path;
    }
  }
  return std::u16string();
}

LibraryHandle OpenEngineLibrary() {
  std::u16string path = FindEngineFile(nullptr);
  if (path.empty() || !ReadEngineFile(path, false).refusal.empty()) {
    return nullptr;
  }
  return LoadLibraryFile(path);
}
