// SPDX-License-Identifier: MIT
// RISC-V 64: clone3 on the caller's stack and the program's own system
// calls; the kernel returns from signal handlers through its vDSO.
#include "arch/arch.h"

namespace arch {

// The kernel reads the first 24 bytes; the mask's copy at 24 is for
// qemu-user (arch.h says why).
static_assert(Kernel_sigaction_is(0, 8, kNo_restorer, 16, 32) &&
                  offsetof(Kernel_sigaction, mask_for_emulator) == 24,
              "the riscv64 kernel's sigaction differs");

// The child comes back from clone3 on the caller's stack, below the pair
// this frame saved (the stack pointer stays 16-byte aligned, s0 points at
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
  addi sp, sp, -16
  .cfi_def_cfa_offset 16
  sd ra, 8(sp)
  sd s0, 0(sp)
  .cfi_offset ra, -8
  .cfi_offset s0, -16
  addi s0, sp, 16
  li a7, 435
  ecall
  bnez a0, 1f
  jalr a2
  ebreak
1:
  ld ra, 8(sp)
  ld s0, 0(sp)
  .cfi_restore ra
  .cfi_restore s0
  addi sp, sp, 16
  .cfi_def_cfa_offset 0
  ret
  .cfi_endproc
  .size runtop_clone3_on_callers_stack, .-runtop_clone3_on_callers_stack
  .popsection
)");

long System_call(long number, long a, long b, long c, long d, long e) {
  register long a0 asm("a0") = a;
  register long a1 asm("a1") = b;
  register long a2 asm("a2") = c;
  register long a3 asm("a3") = d;
  register long a4 asm("a4") = e;
  register long a7 asm("a7") = number;
  asm volatile("ecall" : "+r"(a0) : "r"(a1), "r"(a2), "r"(a3), "r"(a4), "r"(a7) : "memory");
  return a0;
}

// The riscv64 kernel has no restorer to be given: it returns from every
// handler through the sigreturn trampoline of its vDSO, which it maps into
// every process, and which debuggers know.
const Restorers kSignal_restorers = {nullptr, nullptr};

}  // namespace arch
