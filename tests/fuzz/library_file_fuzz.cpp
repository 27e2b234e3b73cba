// libFuzzer target: the reader of library files on any bytes at all. It
// must neither crash nor read outside what it was given (ASan and UBSan
// watch), whatever the counts and offsets inside say.
#include <cstddef>
#include <cstdint>

#include "platform/library_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ReadLibraryFactsInMemory(data, size, {"ConfigFromXmlFile", "GetReturnCodeMessage"});
  return 0;
}
