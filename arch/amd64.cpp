// SPDX-License-Identifier: MIT
// x86-64: clone3 on the caller's stack, and the signal return the kernel
// needs given.
#include "arch/arch.h"

namespace arch {

// The child comes back from the call on the caller's stack, steps past this
// frame's red zone, aligns the stack for a call and never returns.
[[gnu::noinline, gnu::no_sanitize_address]] long Clone3_on_callers_stack(void* args,
                                                                         std::size_t size,
                                                                         int (*child)(void*)) {
  long result;
  asm volatile(
      "syscall\n\t"
      "test %%rax, %%rax\n\t"
      "jnz 1f\n\t"
      "sub $128, %%rsp\n\t"
      "and $-16, %%rsp\n\t"
      "call *%[child]\n\t"
      "1:"
      : "=a"(result)
      : "0"(435L /* clone3 */), "D"(args), "S"(size), [child] "r"(child)
      : "rcx", "r11", "memory");
  return result;
}

// The x86-64 kernel returns from a handler to the restorer it is given,
// which must call rt_sigreturn; its bytes are those debuggers know a signal
// frame by.
extern "C" void Runtop_restore_rt();
asm(R"(
  .pushsection .text
  .globl Runtop_restore_rt
  .type Runtop_restore_rt, @function
Runtop_restore_rt:
  movq $15, %rax
  syscall
  .size Runtop_restore_rt, .-Runtop_restore_rt
  .popsection
)");

const Restorer kSignal_restorer = Runtop_restore_rt;

}  // namespace arch
