// How the stand-in calls the progress function it was handed.
#pragma once

#include <cstdint>

#include "engine/engine.h"

// Calls progress(total, current). On 32-bit Windows it also checks that the
// function took back as many bytes of arguments as the stand-in's own
// convention says (8 in stdcall, none in cdecl), and ends the process with a
// trace line and status 86 when it did not: a program that hands over a
// progress function of the wrong convention then fails every test that
// reaches a progress call, rather than only those whose stack it happens to
// break.
void CallProgress(EngineProgressFn progress, int32_t total, int32_t current);
