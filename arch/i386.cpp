// SPDX-License-Identifier: MIT
// 32-bit x86: clone3 on the caller's stack, the program's own system
// calls, and the signal returns given.
#include "arch/arch.h"

namespace arch {

static_assert(Kernel_sigaction_is(0, 4, 8, 12, 20), "the i386 kernel's sigaction differs");

// The child comes back from clone3 on the caller's stack, below the
// register this frame saved, and calls `child` on a stack aligned as the
// ABI wants at a call. The unwind information holds on both paths, so a
// backtrace taken in the child reaches main.
asm(R"(
  .pushsection .text
  .globl runtop_clone3_on_callers_stack
  .hidden runtop_clone3_on_callers_stack
  .type runtop_clone3_on_callers_stack, @function
runtop_clone3_on_callers_stack:
  .cfi_startproc
  push %ebx
  .cfi_adjust_cfa_offset 4
  .cfi_rel_offset %ebx, 0
  mov 8(%esp), %ebx
  mov 12(%esp), %ecx
  mov 16(%esp), %edx
  mov $435, %eax
  int $0x80
  test %eax, %eax
  jnz 1f
  push %ebp
  .cfi_adjust_cfa_offset 4
  .cfi_rel_offset %ebp, 0
  mov %esp, %ebp
  .cfi_def_cfa_register %ebp
  and $-16, %esp
  sub $12, %esp
  push $0
  call *%edx
  ud2
  .cfi_def_cfa %esp, 8
  .cfi_restore %ebp
1:
  pop %ebx
  .cfi_adjust_cfa_offset -4
  .cfi_restore %ebx
  ret
  .cfi_endproc
  .size runtop_clone3_on_callers_stack, .-runtop_clone3_on_callers_stack
  .popsection
)");

long System_call(long number, long a, long b, long c, long d, long e) {
  long result;
  asm volatile("int $0x80"
               : "=a"(result)
               : "0"(number), "b"(a), "c"(b), "d"(c), "S"(d), "D"(e)
               : "memory");
  return result;
}

// Without a restorer the kernel returns through the 32-bit vDSO, which a
// 64-bit kernel may run without (vdso32=0, abi.vsyscall32=0). There a plain
// frame returns into the copy of the old return code on the stack, which a
// stack that cannot be executed refuses, and an rt frame to an offset from
// a vDSO base of 0: either ends the program by SIGSEGV. So both returns are
// given, each with the bytes
// and the name (__restore for the plain frame, whose signal number it pops
// first, and __restore_rt) that debuggers and unwinders know a signal frame
// by. Local to this file, so that they meet no C library's own.
extern "C" void Restore() asm("__restore");
extern "C" void Restore_rt() asm("__restore_rt");
asm(R"(
  .pushsection .text
  nop
  .type __restore, @function
__restore:
  popl %eax
  movl $119, %eax
  int $0x80
  .size __restore, .-__restore
  nop
  .type __restore_rt, @function
__restore_rt:
  movl $173, %eax
  int $0x80
  .size __restore_rt, .-__restore_rt
  .popsection
)");

const Restorers kSignal_restorers = {Restore, Restore_rt};

}  // namespace arch
