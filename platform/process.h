// Ending the process.
#pragma once

#include <cstdint>

// Ends the process with the given status once everything handed to standard
// output has been written (or its write failed), without further clean-up.
// Where a platform's statuses are narrower than 32 bits, a non-zero status
// never reads as success.
[[noreturn]] void EndProcess(int32_t status);
