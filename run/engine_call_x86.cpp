// Calls into the engine on 32-bit Windows, where a maker's engine may be
// built with either of two calling conventions under the same plain names:
// cdecl, where the caller takes the arguments back off the stack after the
// call, or stdcall, where the engine does so itself before it returns.
//
// Every call goes through CallEngine, which copies the arguments onto a
// stack of its own making, calls, notes how far the stack pointer moved
// back during the call (0 bytes for cdecl, all the arguments' bytes for
// stdcall), and then puts the stack pointer back itself. The caller's stack
// is therefore right whichever convention the engine used.
//
// The engine calls the progress function during ConfigFromXmlFile, before
// that call could tell its convention, so the convention is learned at
// binding from GetReturnCodeMessage, and the progress function is taken to
// follow the entry points: a progress function of the other convention
// cannot be told from here before the engine calls it.
#include <cstdint>

#include "progress/progress_display.h"
#include "run/engine_call.h"

// CallEngine(entry, arguments, count, bytesTakenBack): calls the function at
// entry with the count 32-bit arguments, the first at the lowest address as
// both conventions place it, and returns what it left in EAX. The stack
// pointer at the call is 16-byte aligned, as gcc-built code assumes. EBX,
// ESI and EDI, which both conventions preserve, hold the routine's own
// state across the call; EBP restores the stack pointer afterwards.
extern "C" uint32_t CallEngine(uintptr_t entry, const uintptr_t* arguments, uint32_t count,
                               uint32_t* bytesTakenBack);

__asm__(
    "  .text\n"
    "  .globl _CallEngine\n"
    "  .def _CallEngine; .scl 2; .type 32; .endef\n"
    "_CallEngine:\n"
    "  pushl %ebp\n"
    "  movl %esp, %ebp\n"
    "  pushl %ebx\n"
    "  pushl %esi\n"
    "  pushl %edi\n"
    "  movl 12(%ebp), %esi\n"    // arguments
    "  movl 16(%ebp), %ecx\n"    // count
    "  leal 0(,%ecx,4), %eax\n"  // their bytes
    "  subl %eax, %esp\n"
    "  andl $-16, %esp\n"
    "  movl %esp, %edi\n"
    "  cld\n"
    "  rep movsl\n"        // the arguments, first at the lowest address
    "  movl %esp, %ebx\n"  // the stack pointer at the call
    "  call *8(%ebp)\n"
    "  movl %esp, %ecx\n"
    "  subl %ebx, %ecx\n"  // how far the engine moved it back
    "  movl 20(%ebp), %edx\n"
    "  movl %ecx, (%edx)\n"
    "  leal -12(%ebp), %esp\n"  // the stack pointer as it was, whatever the engine did
    "  popl %edi\n"
    "  popl %esi\n"
    "  popl %ebx\n"
    "  popl %ebp\n"
    "  ret\n");

namespace {

constexpr uint32_t ARGUMENT_BYTES = 4;
constexpr uint32_t CONFIG_ARGUMENTS = 4;
constexpr uint32_t MESSAGE_ARGUMENTS = 3;

// Whether the engine takes its arguments back itself (stdcall); learned at
// binding.
bool engineTakesArgumentsBack = false;

// The progress function for an engine that expects the function it calls to
// take the arguments back: the progress display's own, in stdcall.
void __attribute__((stdcall)) ProgressCallbackTakingArgumentsBack(int32_t total, int32_t current) {
  ProgressCallback(total, current);
}

uintptr_t Word(const void* pointer) { return reinterpret_cast<uintptr_t>(pointer); }

// Whether bytesTakenBack fits the convention for a call of that many
// arguments.
bool Fits(uint32_t bytesTakenBack, uint32_t arguments, bool takesBack) {
  return bytesTakenBack == (takesBack ? arguments * ARGUMENT_BYTES : 0);
}

}  // namespace

bool LearnEngineConvention(GetReturnCodeMessageFn getMessage) {
  char16_t scratch[MESSAGE_CAPACITY] = {};
  int32_t capacity = MESSAGE_CAPACITY;
  const uintptr_t arguments[MESSAGE_ARGUMENTS] = {Word(scratch), Word(&capacity), 0};
  uint32_t bytesTakenBack = 0;
  CallEngine(reinterpret_cast<uintptr_t>(getMessage), arguments, MESSAGE_ARGUMENTS, &bytesTakenBack);
  if (!Fits(bytesTakenBack, MESSAGE_ARGUMENTS, false) && !Fits(bytesTakenBack, MESSAGE_ARGUMENTS, true)) {
    return false;
  }
  engineTakesArgumentsBack = bytesTakenBack != 0;
  return true;
}

uint8_t CallConfigFromXmlFile(ConfigFromXmlFileFn configFromXmlFile, const char16_t* path,
                              int32_t* returnCode, int32_t reserved, bool* agreesWithBinding) {
  uintptr_t progress = engineTakesArgumentsBack
                           ? reinterpret_cast<uintptr_t>(ProgressCallbackTakingArgumentsBack)
                           : reinterpret_cast<uintptr_t>(ProgressCallback);
  const uintptr_t arguments[CONFIG_ARGUMENTS] = {Word(path), Word(returnCode), progress,
                                                 static_cast<uintptr_t>(reserved)};
  uint32_t bytesTakenBack = 0;
  uint32_t result = CallEngine(reinterpret_cast<uintptr_t>(configFromXmlFile), arguments, CONFIG_ARGUMENTS,
                               &bytesTakenBack);
  *agreesWithBinding = Fits(bytesTakenBack, CONFIG_ARGUMENTS, engineTakesArgumentsBack);
  return static_cast<uint8_t>(result & 0xFF);
}

void CallGetReturnCodeMessage(GetReturnCodeMessageFn getMessage, char16_t* buffer, int32_t* capacity,
                              int32_t code) {
  const uintptr_t arguments[MESSAGE_ARGUMENTS] = {Word(buffer), Word(capacity), static_cast<uintptr_t>(code)};
  uint32_t bytesTakenBack = 0;
  CallEngine(reinterpret_cast<uintptr_t>(getMessage), arguments, MESSAGE_ARGUMENTS, &bytesTakenBack);
}
