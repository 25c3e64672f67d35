// SPDX-License-Identifier: MIT
// IBM Z: clone3 on the caller's stack, the program's own system calls, and
// the signal returns given.
#include "arch/arch.h"

namespace arch {

static_assert(Kernel_sigaction_is(0, 8, 16, 24, 32), "the s390x kernel's sigaction differs");

// r7 keeps `child` across the call, and r14 and r15 are saved in the
// caller's save area, as the ABI has it; the frame below is the 160 bytes a
// callee may use. The child comes back from clone3 on the caller's stack,
// below this frame, and calls `child`. The unwind information holds on
// both paths, so a backtrace taken in the child reaches main.
asm(R"(
  .pushsection .text
  .globl runtop_clone3_on_callers_stack
  .hidden runtop_clone3_on_callers_stack
  .type runtop_clone3_on_callers_stack, @function
runtop_clone3_on_callers_stack:
  .cfi_startproc
  stg %r7, 56(%r15)
  stmg %r14, %r15, 112(%r15)
  .cfi_offset %r7, -104
  .cfi_offset %r14, -48
  .cfi_offset %r15, -40
  lgr %r7, %r4
  aghi %r15, -160
  .cfi_def_cfa_offset 320
  lghi %r1, 435
  svc 0
  ltgr %r2, %r2
  jnz 1f
  basr %r14, %r7
  .long 0
1:
  lg %r7, 216(%r15)
  lmg %r14, %r15, 272(%r15)
  .cfi_restore %r7
  .cfi_restore %r14
  .cfi_restore %r15
  .cfi_def_cfa_offset 160
  br %r14
  .cfi_endproc
  .size runtop_clone3_on_callers_stack, .-runtop_clone3_on_callers_stack
  .popsection
)");

long System_call(long number, long a, long b, long c, long d, long e) {
  register long r1 asm("r1") = number;
  register long r2 asm("r2") = a;
  register long r3 asm("r3") = b;
  register long r4 asm("r4") = c;
  register long r5 asm("r5") = d;
  register long r6 asm("r6") = e;
  asm volatile("svc 0" : "+r"(r2) : "r"(r1), "r"(r3), "r"(r4), "r"(r5), "r"(r6) : "memory");
  return r2;
}

// Given no restorer, the s390 kernel returns from a handler through the
// sigreturn code of its vDSO; older kernels wrote that code into the signal
// frame instead, where a stack that cannot be executed refuses it. So both
// returns are given, in the program's own text, as the instructions
// debuggers know a signal frame by. gdb finds the registers of an rt frame
// only where that code lies in the frame itself, so this one says where
// they are: its unwind information marks a signal frame whose registers
// are in the frame's ucontext (after 160 bytes for the handler, the
// instruction's 8, the siginfo's 128 and the ucontext's first 40, the
// PSW's mask and address, then r0 to r15). Local to this file, so that
// they meet no C library's own.
extern "C" void Restore() asm("__restore");
extern "C" void Restore_rt() asm("__restore_rt");
asm(R"(
  .pushsection .text
  nopr %r7
  .type __restore, @function
__restore:
  svc 119
  .size __restore, .-__restore
  nopr %r7
  .type __restore_rt, @function
__restore_rt:
  .cfi_startproc simple
  .cfi_signal_frame
  .cfi_def_cfa %r15, 0
  .cfi_offset 65, 344
  .cfi_offset %r0, 352
  .cfi_offset %r1, 360
  .cfi_offset %r2, 368
  .cfi_offset %r3, 376
  .cfi_offset %r4, 384
  .cfi_offset %r5, 392
  .cfi_offset %r6, 400
  .cfi_offset %r7, 408
  .cfi_offset %r8, 416
  .cfi_offset %r9, 424
  .cfi_offset %r10, 432
  .cfi_offset %r11, 440
  .cfi_offset %r12, 448
  .cfi_offset %r13, 456
  .cfi_offset %r14, 464
  .cfi_offset %r15, 472
  svc 173
  .cfi_endproc
  .size __restore_rt, .-__restore_rt
  .popsection
)");

const Restorers kSignal_restorers = {Restore, Restore_rt};

}  // namespace arch
