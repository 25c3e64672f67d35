// SPDX-License-Identifier: MIT
// 32-bit ARM, soft float, for ARMv5TE and later (Debian's armel), whose
// kernel interface is armhf's (arm_eabi.h, with the system calls): clone3
// on the caller's stack and the signal returns given, in instructions
// ARMv5 has.
#include "arch/arm_eabi.h"

namespace arch {

// The asm below is ARM code whichever state the compiler emits: ARMv5's
// Thumb has no wide moves, nor the forms debuggers know a signal frame by.
// The linker makes calls into it from Thumb code switch state; its return
// (a load into pc) and its call of `child` (blx) take the state the address
// names. The compiler's own state is given back after it. (Thumb code
// here is Thumb-2, for ARMv7 and later: GCC's stack-clash protection has
// no Thumb-1 form.)
#if defined(__thumb__)
#define RUNTOP_COMPILER_STATE ".thumb\n"
#else
#define RUNTOP_COMPILER_STATE ".arm\n"
#endif

// The child comes back from clone3 on the caller's stack, below the pair
// this frame saved (which keeps the stack 8-byte aligned), and calls
// `child`. The unwind information holds on both paths, so a backtrace taken
// in the child reaches main. ARMv5 has no movw: 435 is built from two
// immediates it can encode.
asm(R"(
  .pushsection .text
  .arm
  .globl runtop_clone3_on_callers_stack
  .hidden runtop_clone3_on_callers_stack
  .type runtop_clone3_on_callers_stack, %function
runtop_clone3_on_callers_stack:
  .cfi_startproc
  push {r7, lr}
  .cfi_adjust_cfa_offset 8
  .cfi_rel_offset r7, 0
  .cfi_rel_offset lr, 4
  mov r7, #0x100
  orr r7, r7, #0xb3
  svc #0
  cmp r0, #0
  bne 1f
  blx r2
  udf #0
1:
  pop {r7, pc}
  .cfi_endproc
  .size runtop_clone3_on_callers_stack, .-runtop_clone3_on_callers_stack
)" RUNTOP_COMPILER_STATE R"(
  .popsection
)");

// The signal returns, as the ARM instructions debuggers know a signal frame
// by.
asm(R"(
  .pushsection .text
  .arm
  nop
  .type __restore, %function
__restore:
  mov r7, #119
  svc #0
  .size __restore, .-__restore
  nop
  .type __restore_rt, %function
__restore_rt:
  mov r7, #173
  svc #0
  .size __restore_rt, .-__restore_rt
)" RUNTOP_COMPILER_STATE R"(
  .popsection
)");

}  // namespace arch
