// SPDX-License-Identifier: MIT
// AArch64: clone3 on the caller's stack and the program's own system
// calls; the kernel returns from signal handlers through its vDSO.
#include "arch/arch.h"

namespace arch {

static_assert(Kernel_sigaction_is(0, 8, 16, 24, 32), "the arm64 kernel's sigaction differs");

// The child comes back from clone3 on the caller's stack, below the pair
// this frame saved (the stack pointer stays 16-byte aligned), and calls
// `child`. The unwind information holds on both paths, so a backtrace taken
// in the child reaches main.
asm(R"(
  .pushsection .text
  .globl runtop_clone3_on_callers_stack
  .hidden runtop_clone3_on_callers_stack
  .type runtop_clone3_on_callers_stack, %function
runtop_clone3_on_callers_stack:
  .cfi_startproc
  stp x29, x30, [sp, #-16]!
  .cfi_def_cfa_offset 16
  .cfi_offset x29, -16
  .cfi_offset x30, -8
  mov x29, sp
  mov x8, #435
  svc #0
  cbnz x0, 1f
  blr x2
  brk #1
1:
  ldp x29, x30, [sp], #16
  .cfi_def_cfa_offset 0
  .cfi_restore x29
  .cfi_restore x30
  ret
  .cfi_endproc
  .size runtop_clone3_on_callers_stack, .-runtop_clone3_on_callers_stack
  .popsection
)");

long System_call(long number, long a, long b, long c, long d, long e) {
  register long x0 asm("x0") = a;
  register long x1 asm("x1") = b;
  register long x2 asm("x2") = c;
  register long x3 asm("x3") = d;
  register long x4 asm("x4") = e;
  register long x8 asm("x8") = number;
  asm volatile("svc #0" : "+r"(x0) : "r"(x1), "r"(x2), "r"(x3), "r"(x4), "r"(x8) : "memory", "cc");
  return x0;
}

// Given no restorer, the arm64 kernel returns from a handler through the
// sigreturn trampoline of its vDSO, which it maps into every process (no
// setting leaves it out), and which debuggers know.
const Restorers kSignal_restorers = {nullptr, nullptr};

}  // namespace arch
