// Ending the process.
#pragma once

#include <cstdint>

// Ends the process at once with the given status, without further clean-up:
// no library is unloaded and no exit handler runs; only the C library's
// output buffers (an engine's printf) are written out first, as Windows'
// C runtime does at a process's end. Whatever must reach the
// output first is the caller's to wait for. Where a platform's statuses are
// narrower than 32 bits, a non-zero status never reads as success.
[[noreturn]] void EndProcess(int32_t status);
