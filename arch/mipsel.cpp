// SPDX-License-Identifier: MIT
// 32-bit MIPS, little-endian, o32: clone3 on the caller's stack and the
// program's own system calls; the kernel returns from signal handlers
// through its own code.
#include <cstddef>

#include "arch/arch.h"

namespace arch {

// The kernel reads the first 24 bytes; the last 4 are for qemu-user (arch.h
// says why).
static_assert(Kernel_sigaction_is(4, 0, kNo_restorer, 8, 28) &&
                  offsetof(Kernel_sigaction, written_by_emulator) == 24,
              "the o32 MIPS kernel's sigaction differs");

// s0 keeps `child` across the call, and it and ra are saved in this frame,
// above the 16 bytes that o32 leaves to a callee for its arguments. clone3
// is o32's 435th call (4435). The kernel reports a failure with a3 set and
// the positive error number in v0. The child comes back from clone3 on the
// caller's stack, below this frame, and calls `child` through t9, as
// position-independent code expects. The unwind information holds on both
// paths, so a backtrace taken in the child reaches main.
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
  addiu $sp, $sp, -24
  .cfi_adjust_cfa_offset 24
  sw $31, 20($sp)
  .cfi_rel_offset $31, 20
  sw $16, 16($sp)
  .cfi_rel_offset $16, 16
  move $16, $6
  li $2, 4435
  syscall
  bnez $7, 1f
  bnez $2, 2f
  move $4, $0
  move $25, $16
  jalr $25
  teq $0, $0
1:
  subu $2, $0, $2
2:
  lw $16, 16($sp)
  .cfi_restore $16
  lw $31, 20($sp)
  .cfi_restore $31
  addiu $sp, $sp, 24
  .cfi_adjust_cfa_offset -24
  jr $31
  .cfi_endproc
  .end runtop_clone3_on_callers_stack
  .size runtop_clone3_on_callers_stack, .-runtop_clone3_on_callers_stack
  .set pop
  .popsection
)");

// o32 passes a call's first four arguments in a0 to a3 and the rest on the
// stack, from 16($sp), for the kernel as for a function: so System_call is
// written here whole, a leaf that never moves the stack pointer (its
// unwind information is then the entry state throughout). Its caller put
// `d` and `e` at 16($sp) and 20($sp), slots that belong to the callee; `e`
// moves down to where the kernel reads the fifth argument. The number goes
// in v0; the result comes in v0, with a3 set when it is an error number.
asm(R"(
  .pushsection .text
  .set push
  .set reorder
  .globl runtop_system_call
  .hidden runtop_system_call
  .type runtop_system_call, @function
  .ent runtop_system_call
runtop_system_call:
  .cfi_startproc
  move $2, $4
  move $4, $5
  move $5, $6
  move $6, $7
  lw $7, 16($sp)
  lw $8, 20($sp)
  sw $8, 16($sp)
  syscall
  beqz $7, 1f
  subu $2, $0, $2
1:
  jr $31
  .cfi_endproc
  .end runtop_system_call
  .size runtop_system_call, .-runtop_system_call
  .set pop
  .popsection
)");

// MIPS has no SA_RESTORER: the kernel returns from a handler through the
// sigreturn code of its vDSO.
const Restorers kSignal_restorers = {nullptr, nullptr};

}  // namespace arch
