// SPDX-License-Identifier: MIT
// 32-bit x86: no fast start (the child is made by the C library's clone on a
// stack of its own), and the signal returns given.
#include <cerrno>

#include "arch/arch.h"

namespace arch {

static_assert(Kernel_sigaction_is(0, 4, 8, 12, 20), "the i386 kernel's sigaction differs");

long Clone3_on_callers_stack(void*, std::size_t, int (*)(void*)) { return -ENOSYS; }

long System_call(long number, long a, long b, long c, long d, long e) {
  return Library_system_call(number, a, b, c, d, e);
}

// Without a restorer the kernel returns through the 32-bit vDSO, which a
// 64-bit kernel may run without (vdso32=0, abi.vsyscall32=0): there the
// return lands on garbage. So both returns are given, each with the bytes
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
