// Calls into the engine where the system has one calling convention
// (x86-64, and Linux): plain calls, nothing to learn.
#include "progress/progress_display.h"
#include "run/engine_call.h"

bool LearnEngineConvention(GetReturnCodeMessageFn /*getMessage*/) { return true; }

uint8_t CallConfigFromXmlFile(ConfigFromXmlFileFn configFromXmlFile, const char16_t* path,
                              int32_t* returnCode, int32_t reserved, bool* agreesWithBinding) {
  *agreesWithBinding = true;
  return configFromXmlFile(path, returnCode, ProgressCallback, reserved);
}

void CallGetReturnCodeMessage(GetReturnCodeMessageFn getMessage, char16_t* buffer, int32_t* capacity,
                              int32_t code) {
  getMessage(buffer, capacity, code);
}
