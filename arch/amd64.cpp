// SPDX-License-Identifier: MIT
// x86-64: clone3 on the caller's stack, and the signal return the kernel
// needs given.
#include "arch/arch.h"

namespace arch {

static_assert(Kernel_sigaction_is(0, 8, 16, 24, 32), "the x86-64 kernel's sigaction differs");

// The child comes back from the call on the caller's stack, steps past this
// frame's red zone, aligns the stack for a call and never returns.
[[gnu::noinline, gnu::no_sanitize_address]] long Clone3_on_callers_stack(void* args,
                                                                         std::size_t size,
                                                                         int (*child)(void*)) {
  long result;
  asm volatile(
      "syscall\n\t"
      "test %%rax, %%rax\n\t"
      "jnz 1f\n\t"
      "sub $128, %%rsp\n\t"
      "and $-16, %%rsp\n\t"
      "call *%[child]\n\t"
      "1:"
      : "=a"(result)
      : "0"(435L /* clone3 */), "D"(args), "S"(size), [child] "r"(child)
      : "rcx", "r11", "memory");
  return result;
}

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
