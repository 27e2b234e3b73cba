// Where the engine is looked for, and which file is taken.
#pragma once

#include "platform/library.h"

// Loads the engine, ENGINE_LIBRARY_NAME, always by a full path, from the
// first directory of the system's standard search (LibraryDirectories: the
// executable's own directory first) that holds a file of that name. Only
// absolute directories take part: the current directory, and an empty, "."
// or relative entry that would stand for it, never do, so an engine left
// wherever the operator stands is never loaded.
//
// The first file of that name is the engine. When it cannot be loaded
// (damaged, another architecture's, lacking a library or a symbol it needs)
// the load fails there, as the system's own search would: a configuration
// written by an engine further down the search, one the operator did not
// mean, is worse than none. Returns null when no engine was loaded.
LibraryHandle OpenEngineLibrary();
