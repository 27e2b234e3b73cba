// One calling convention: a plain call.
#include "engine/progress_call.h"

void CallProgress(EngineProgressFn progress, int32_t total, int32_t current) { progress(total, current); }
