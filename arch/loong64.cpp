// SPDX-License-Identifier: MIT
// LoongArch 64: clone3 on the caller's stack and the program's own system
// calls; the kernel returns from signal handlers through its vDSO.
#include "arch/arch.h"

namespace arch {

static_assert(Kernel_sigaction_is(0, 8, kNo_restorer, 16, 24),
              "the loong64 kernel's sigaction differs");

// The child comes back from clone3 on the caller's stack, below the pair
// this frame saved (the stack pointer stays 16-byte aligned, fp points at
// the frame's top as the ABI's frame chain has it), and calls `child`. The
// unwind information holds on both paths, so a backtrace taken in the child
// reaches main.
asm(R"(
  .pushsection .text
  .globl runtop_clone3_on_callers_stack
  .hidden runtop_clone3_on_callers_stack
  .type runtop_clone3_on_callers_stack, @function
runtop_clone3_on_callers_stack:
  .cfi_startproc
  addi.d $sp, $sp, -16
  .cfi_def_cfa_offset 16
  st.d $ra, $sp, 8
  st.d $fp, $sp, 0
  .cfi_offset 1, -8
  .cfi_offset 22, -16
  addi.d $fp, $sp, 16
  ori $a7, $zero, 435
  syscall 0
  bnez $a0, 1f
  jirl $ra, $a2, 0
  break 0
1:
  ld.d $ra, $sp, 8
  ld.d $fp, $sp, 0
  .cfi_restore 1
  .cfi_restore 22
  addi.d $sp, $sp, 16
  .cfi_def_cfa_offset 0
  jr $ra
  .cfi_endproc
  .size runtop_clone3_on_callers_stack, .-runtop_clone3_on_callers_stack
  .popsection
)");

// The number in a7, the arguments in a0 to a4, the result in a0; the
// kernel may change the temporaries t0 to t8.
long System_call(long number, long a, long b, long c, long d, long e) {
  register long a0 asm("$a0") = a;
  register long a1 asm("$a1") = b;
  register long a2 asm("$a2") = c;
  register long a3 asm("$a3") = d;
  register long a4 asm("$a4") = e;
  register long a7 asm("$a7") = number;
  asm volatile("syscall 0"
               : "+r"(a0)
               : "r"(a1), "r"(a2), "r"(a3), "r"(a4), "r"(a7)
               : "$t0", "$t1", "$t2", "$t3", "$t4", "$t5", "$t6", "$t7", "$t8", "memory");
  return a0;
}

// loong64 has no SA_RESTORER: the kernel returns from a handler through the
// sigreturn code of its vDSO.
const Restorers kSignal_restorers = {nullptr, nullptr};

}  // namespace arch
