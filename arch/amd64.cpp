// SPDX-License-Identifier: MIT
// x86-64: clone3 on the caller's stack, the program's own system calls,
// and the signal return the kernel needs given.
#include "arch/arch.h"

namespace arch {

static_assert(Kernel_sigaction_is(0, 8, 16, 24, 32), "the x86-64 kernel's sigaction differs");

// The child comes back from clone3 on the caller's stack, below this
// frame, and calls `child` with the stack aligned for a call by the push;
// the caller's red zone is dead across a call. The unwind information
// holds on both paths, so a backtrace taken in the child reaches main.
asm(R"(
  .pushsection .text
  .globl runtop_clone3_on_callers_stack
  .hidden runtop_clone3_on_callers_stack
  .type runtop_clone3_on_callers_stack, @function
runtop_clone3_on_callers_stack:
  .cfi_startproc
  push %rbx
  .cfi_adjust_cfa_offset 8
  .cfi_rel_offset %rbx, 0
  mov $435, %eax
  syscall
  test %rax, %rax
  jnz 1f
  xor %edi, %edi
  call *%rdx
  ud2
1:
  pop %rbx
  .cfi_adjust_cfa_offset -8
  .cfi_restore %rbx
  ret
  .cfi_endproc
  .size runtop_clone3_on_callers_stack, .-runtop_clone3_on_callers_stack
  .popsection
)");

long System_call(long number, long a, long b, long c, long d, long e) {
  register long r10 asm("r10") = d;
  register long r8 asm("r8") = e;
  long result;
  asm volatile("syscall"
               : "=a"(result)
               : "0"(number), "D"(a), "S"(b), "d"(c), "r"(r10), "r"(r8)
               : "rcx", "r11", "memory");
  return result;
}

// The x86-64 kernel has no return path of its own: it returns from every
// handler (all its frames are of the SA_SIGINFO kind) to the restorer it is
// given, which must call rt_sigreturn. Debuggers and unwinders know a
// signal frame by this code's bytes and by the name __restore_rt, kept
// local to this file so that it meets no C library's own; the byte before
// it, where a return address's lookup lands, belongs to no function.
extern "C" void Restore_rt() asm("__restore_rt");
asm(R"(
  .pushsection .text
  nop
  .type __restore_rt, @function
__restore_rt:
  movq $15, %rax
  syscall
  .size __restore_rt, .-__restore_rt
  .popsection
)");

const Restorers kSignal_restorers = {Restore_rt, Restore_rt};

}  // namespace arch
