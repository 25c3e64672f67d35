// SPDX-License-Identifier: MIT
// 32-bit ARM, hard float: clone3 on the caller's stack, the program's own
// system calls, and the signal returns given.
#include "arch/arch.h"

namespace arch {

// The mask at 12, right after the restorer: this ABI aligns a 64-bit
// integer to 8 bytes, which would put it at 16.
static_assert(Kernel_sigaction_is(0, 4, 8, 12, 20), "the armhf kernel's sigaction differs");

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

long System_call(long number, long a, long b, long c, long d, long e) {
  register long r0 asm("r0") = a;
  register long r1 asm("r1") = b;
  register long r2 asm("r2") = c;
  register long r3 asm("r3") = d;
  register long r4 asm("r4") = e;
  register long r7 asm("r7") = number;
  asm volatile("svc #0" : "+r"(r0) : "r"(r1), "r"(r2), "r"(r3), "r"(r4), "r"(r7) : "memory");
  return r0;
}

// Given no restorer, a 32-bit ARM kernel returns from a handler through the
// sigreturn code of its signal page, which a core image leaves out: a
// debugger reading one cannot tell that code for a signal frame, and its
// backtrace ends in the handler. So both returns are given, in the program's
// own text, with the instructions debuggers know a signal frame by (the
// wide form of the move in Thumb-2, which they look for).
extern "C" void Restore() asm("__restore");
extern "C" void Restore_rt() asm("__restore_rt");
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

const Restorers kSignal_restorers = {Restore, Restore_rt};

}  // namespace arch
