// SPDX-License-Identifier: MIT
// 32-bit ARM, hard float: clone3 on the caller's stack and the signal
// returns given, in code that reads as ARM and as Thumb-2; the system
// calls are arm_eabi.h's.
#include "arch/arm_eabi.h"

namespace arch {

// The instructions below read the same as ARM and as Thumb-2 code, so they
// follow whichever the compiler emits; a Thumb function's symbol must say
// so, for calls to reach it in that state.
#if defined(__thumb__)
#define RUNTOP_FUNCTION_STATE ".thumb_func\n"
#else
#define RUNTOP_FUNCTION_STATE ""
#endif

// The child comes back from clone3 on the caller's stack, below the pair
// this frame saved (which keeps the stack 8-byte aligned), and calls
// `child`. The unwind information holds on both paths, so a backtrace taken
// in the child reaches main.
asm(R"(
  .pushsection .text
  .globl runtop_clone3_on_callers_stack
  .hidden runtop_clone3_on_callers_stack
  .type runtop_clone3_on_callers_stack, %function
)" RUNTOP_FUNCTION_STATE R"(
runtop_clone3_on_callers_stack:
  .cfi_startproc
  push {r7, lr}
  .cfi_adjust_cfa_offset 8
  .cfi_rel_offset r7, 0
  .cfi_rel_offset lr, 4
  movw r7, #435
  svc #0
  cmp r0, #0
  bne 1f
  blx r2
  udf #0
1:
  pop {r7, pc}
  .cfi_endproc
  .size runtop_clone3_on_callers_stack, .-runtop_clone3_on_callers_stack
  .popsection
)");

// The signal returns, with the instructions debuggers know a signal frame
// by (the wide form of the move in Thumb-2, which they look for).
#if defined(__thumb__)
#define RUNTOP_SET_R7 "mov.w"
#else
#define RUNTOP_SET_R7 "mov"
#endif
asm(R"(
  .pushsection .text
  nop
  .type __restore, %function
)" RUNTOP_FUNCTION_STATE R"(
__restore:
  )" RUNTOP_SET_R7 R"( r7, #119
  svc #0
  .size __restore, .-__restore
  nop
  .type __restore_rt, %function
)" RUNTOP_FUNCTION_STATE R"(
__restore_rt:
  )" RUNTOP_SET_R7 R"( r7, #173
  svc #0
  .size __restore_rt, .-__restore_rt
  .popsection
)");

}  // namespace arch
