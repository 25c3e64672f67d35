// SPDX-License-Identifier: MIT
// MIPS64, little-endian, n64: clone3 on the caller's stack and the
// program's own system calls; the kernel returns from signal handlers
// through its own code.
#include <cstddef>

#include "arch/arch.h"

namespace arch {

static_assert(Kernel_sigaction_is(8, 0, kNo_restorer, 16, 32),
              "the MIPS kernel's sigaction differs");

// s0 keeps `child` across the call, and it and ra are saved in this frame.
// clone3 is n64's 435th call (5435). The kernel reports a failure with a3
// set and the positive error number in v0. The child comes back from
// clone3 on the caller's stack, below this frame, and calls `child` through
// t9, as position-independent code expects. The unwind information holds
// on both paths, so a backtrace taken in the child reaches main.
asm(R"(
  .pushsection .text
  .set push
  .set reorder
  .globl runtop_clone3_on_callers_stack
  .hidden runtop_clone3_on_callers_stack
  .type runtop_clone3_on_callers_stack, @function
  .ent runtop_clone3_on_callers_stack
runtop_clone3_on_callers_stack:
  .cfi_startproc
  daddiu $sp, $sp, -16
  .cfi_adjust_cfa_offset 16
  sd $31, 8($sp)
  .cfi_rel_offset $31, 8
  sd $16, 0($sp)
  .cfi_rel_offset $16, 0
  move $16, $6
  li $2, 5435
  syscall
  bnez $7, 1f
  bnez $2, 2f
  move $4, $0
  move $25, $16
  jalr $25
  teq $0, $0
1:
  dsubu $2, $0, $2
2:
  ld $16, 0($sp)
  .cfi_restore $16
  ld $31, 8($sp)
  .cfi_restore $31
  daddiu $sp, $sp, 16
  .cfi_adjust_cfa_offset -16
  jr $31
  .cfi_endproc
  .end runtop_clone3_on_callers_stack
  .size runtop_clone3_on_callers_stack, .-runtop_clone3_on_callers_stack
  .set pop
  .popsection
)");

// The number in v0, the arguments in a0 to a4; the result in v0, with a3
// set when it is an error number. The kernel may change the temporaries.
long System_call(long number, long a, long b, long c, long d, long e) {
  register long v0 asm("$2") = number;
  register long a0 asm("$4") = a;
  register long a1 asm("$5") = b;
  register long a2 asm("$6") = c;
  register long a3 asm("$7") = d;
  register long a4 asm("$8") = e;
  asm volatile("syscall"
               : "+r"(v0), "+r"(a3), "+r"(a4)
               : "r"(a0), "r"(a1), "r"(a2)
               : "$1", "$3", "$9", "$10", "$11", "$12", "$13", "$14", "$15", "$24", "$25", "hi",
                 "lo", "memory");
  return a3 != 0 ? -v0 : v0;
}

// MIPS has no SA_RESTORER: the kernel returns from a handler through the
// sigreturn code of its vDSO.
const Restorers kSignal_restorers = {nullptr, nullptr};

}  // namespace arch
