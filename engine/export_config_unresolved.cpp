// A build of the stand-in engine whose ConfigFromXmlFile needs a symbol no
// library provides, as an engine built against another version of its own
// libraries would: the dynamic loader can resolve it only when the engine
// is loaded with every symbol bound at once, and then fails the load.
#include "engine/engine.h"
#include "engine/export.h"

extern "C" void QuennixSymbolNobodyProvides();

extern "C" ENGINE_EXPORT uint32_t ENGINE_CALL ConfigFromXmlFile(const char16_t* path, int32_t* returnCode,
                                                                EngineProgressFn progress, int32_t reserved) {
  QuennixSymbolNobodyProvides();
  return EngineConfigure(path, returnCode, progress, reserved);
}
