// 32-bit Windows: the progress call, checked for the bytes the function
// takes back.
#include <cstdlib>
#include <string>

#include "engine/progress_call.h"

// ProgressTakingBack(progress, total, current) calls progress(total,
// current) and returns how many bytes of its arguments it took back off the
// stack; EBP puts the stack pointer back whatever it did.
extern "C" uint32_t ProgressTakingBack(EngineProgressFn progress, int32_t total, int32_t current);

__asm__(
    "  .text\n"
    "  .globl _ProgressTakingBack\n"
    "  .def _ProgressTakingBack; .scl 2; .type 32; .endef\n"
    "_ProgressTakingBack:\n"
    "  pushl %ebp\n"
    "  movl %esp, %ebp\n"
    "  pushl %ebx\n"
    "  andl $-16, %esp\n"
    "  subl $8, %esp\n"
    "  pushl 16(%ebp)\n"
    "  pushl 12(%ebp)\n"
    "  movl %esp, %ebx\n"
    "  call *8(%ebp)\n"
    "  movl %esp, %eax\n"
    "  subl %ebx, %eax\n"
    "  leal -4(%ebp), %esp\n"
    "  popl %ebx\n"
    "  popl %ebp\n"
    "  ret\n");

namespace {

#if defined(QUENNIX_STDCALL_PROGRESS)
constexpr uint32_t EXPECTED_BYTES = 8;
#else
constexpr uint32_t EXPECTED_BYTES = 0;
#endif

}  // namespace

void CallProgress(EngineProgressFn progress, int32_t total, int32_t current) {
  uint32_t taken = ProgressTakingBack(progress, total, current);
  if (taken != EXPECTED_BYTES) {
    Trace("progress function took back " + std::to_string(taken) + " bytes, not " +
          std::to_string(EXPECTED_BYTES));
    std::_Exit(86);
  }
}
