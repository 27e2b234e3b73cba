// The stand-in engine's ConfigFromXmlFile export. It returns the whole
// 32-bit register its one-byte result travels in, so that a configuration
// can set bits above the low byte (result-value) and show that only the low
// byte counts.
#include "engine/engine.h"
#include "engine/export.h"

extern "C" ENGINE_EXPORT uint32_t ENGINE_CALL ConfigFromXmlFile(const char16_t* path, int32_t* returnCode,
                                                                EngineProgressFn progress, int32_t reserved) {
  return EngineConfigure(path, returnCode, progress, reserved);
}
