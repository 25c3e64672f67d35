// SPDX-License-Identifier: MIT
// 64-bit POWER, little-endian: clone3 on the caller's stack and the
// program's own system calls; the kernel returns from signal handlers
// through code of its own.
#include "arch/arch.h"

namespace arch {

static_assert(Kernel_sigaction_is(0, 8, 16, 24, 32), "the ppc64el kernel's sigaction differs");

// A frame of the ABI's smallest size with room for r31, which keeps
// `child` across the call (the kernel may change r4 to r12). The child
// comes back from clone3 on the caller's stack, below this frame, and calls
// `child` through r12, as the ABI calls through a pointer. The unwind
// information holds on both paths, so a backtrace taken in the child
// reaches main.
asm(R"(
  .pushsection .text
  .globl runtop_clone3_on_callers_stack
  .hidden runtop_clone3_on_callers_stack
  .type runtop_clone3_on_callers_stack, @function
runtop_clone3_on_callers_stack:
  .cfi_startproc
  mflr 0
  std 0, 16(1)
  std 31, -8(1)
  stdu 1, -48(1)
  .cfi_def_cfa_offset 48
  .cfi_offset 65, 16
  .cfi_offset 31, -8
  mr 31, 5
  li 0, 435
  sc
  bns+ 1f
  neg 3, 3
1:
  cmpdi 3, 0
  bne 2f
  mr 12, 31
  mtctr 12
  bctrl
  trap
2:
  addi 1, 1, 48
  .cfi_def_cfa_offset 0
  ld 0, 16(1)
  ld 31, -8(1)
  .cfi_restore 31
  mtlr 0
  .cfi_restore 65
  blr
  .cfi_endproc
  .size runtop_clone3_on_callers_stack, .-runtop_clone3_on_callers_stack
  .popsection
)");

// The kernel flags an error in cr0's summary-overflow bit, with the
// positive error number in r3; it may change r0 and r4 to r12.
long System_call(long number, long a, long b, long c, long d, long e) {
  register long r0 asm("r0") = number;
  register long r3 asm("r3") = a;
  register long r4 asm("r4") = b;
  register long r5 asm("r5") = c;
  register long r6 asm("r6") = d;
  register long r7 asm("r7") = e;
  asm volatile(
      "sc\n\t"
      "bns+ 1f\n\t"
      "neg %1, %1\n"
      "1:"
      : "+r"(r0), "+r"(r3), "+r"(r4), "+r"(r5), "+r"(r6), "+r"(r7)
      :
      : "memory", "cr0", "r8", "r9", "r10", "r11", "r12", "ctr", "xer");
  return r3;
}

// The powerpc kernel takes no restorer: it returns from a handler through
// the sigreturn trampoline of its vDSO, or, for a process without one,
// through one it writes into the signal frame.
const Restorers kSignal_restorers = {nullptr, nullptr};

}  // namespace arch
