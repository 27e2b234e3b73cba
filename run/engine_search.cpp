#include "run/engine_search.h"

#include <string>

#include "run/engine_contract.h"

LibraryHandle OpenEngineLibrary() {
  for (const std::u16string& directory : LibraryDirectories()) {
    if (!IsAbsoluteDirectory(directory)) {
      continue;
    }
    std::u16string path = PathInDirectory(directory, ENGINE_LIBRARY_NAME);
    if (IsFile(path)) {
      return LoadLibraryFile(path);
    }
  }
  return nullptr;
}
