// A GetReturnCodeMessage that takes back the bytes of four arguments where
// the contract passes three: an engine built against another declaration of
// the entry point, which no calling convention accounts for.
#include "engine/engine.h"
#include "engine/export.h"

extern "C" ENGINE_EXPORT uint8_t __attribute__((stdcall))
GetReturnCodeMessage(char16_t* buffer, int32_t* capacity, int32_t code, int32_t /*unused*/) {
  return EngineDescribe(buffer, capacity, code);
}
