// Calls into the engine that leave the program's stack as it was, whatever
// calling convention the engine was built with.
//
// The engine's contract names no calling convention. On x86-64 and on Linux
// there is one, and these are plain calls. On 32-bit Windows a maker's
// engine may be built with the C default (cdecl: the caller takes the
// arguments back off the stack) or with the Windows API's (stdcall: the
// engine takes them back itself), under the same plain export names. There
// every call goes through a small routine that restores the stack pointer
// itself and sees how many bytes the engine took back, and the progress
// function handed to the engine is the one of the engine's convention.
#pragma once

#include <cstdint>

#include "run/engine_contract.h"

// At binding, before the engine first configures: learns the engine's
// convention where there is more than one, from a call of
// GetReturnCodeMessage for code 0 into a buffer of the caller's own (the
// only call of the engine that configures nothing). Returns false when the
// engine took back a number of bytes that fits neither convention: it
// cannot be called safely. Where there is one convention it calls nothing
// and returns true.
bool LearnEngineConvention(GetReturnCodeMessageFn getMessage);

// Calls ConfigFromXmlFile with the progress display's ProgressCallback, in
// the engine's convention, and returns its one-byte result. Sets
// *agreesWithBinding to false when the call showed ConfigFromXmlFile of
// another convention than GetReturnCodeMessage showed at binding.
uint8_t CallConfigFromXmlFile(ConfigFromXmlFileFn configFromXmlFile, const char16_t* path,
                              int32_t* returnCode, int32_t reserved, bool* agreesWithBinding);

// Calls GetReturnCodeMessage.
void CallGetReturnCodeMessage(GetReturnCodeMessageFn getMessage, char16_t* buffer, int32_t* capacity,
                              int32_t code);
