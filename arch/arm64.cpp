// SPDX-License-Identifier: MIT
// AArch64: clone3 on the caller's stack; the kernel returns from signal
// handlers through its vDSO.
#include "arch/arch.h"

namespace arch {

static_assert(Kernel_sigaction_is(0, 8, 16, 24, 32), "the arm64 kernel's sigaction differs");

// The child comes back from the call on the caller's stack, whose pointer
// is always 16-byte aligned and below which the ABI keeps nothing, and
// calls `child`, never to return.
[[gnu::noinline, gnu::no_sanitize_address]] long Clone3_on_callers_stack(void* args,
                                                                         std::size_t size,
                                                                         int (*child)(void*)) {
  register long x0 asm("x0") = reinterpret_cast<long>(args);
  register std::size_t x1 asm("x1") = size;
  register int (*x2)(void*) asm("x2") = child;
  register long x8 asm("x8") = 435;  // clone3
  asm volatile(
      "svc #0\n\t"
      "cbnz x0, 1f\n\t"
      "blr x2\n\t"
      "1:"
      : "+r"(x0)
      : "r"(x1), "r"(x2), "r"(x8)
      : "x30", "memory", "cc");
  return x0;
}

long System_call(long number, long a, long b, long c, long d, long e) {
  register long x0 asm("x0") = a;
  register long x1 asm("x1") = b;
  register long x2 asm("x2") = c;
  register long x3 asm("x3") = d;
  register long x4 asm("x4") = e;
  register long x8 asm("x8") = number;
  asm volatile("svc #0" : "+r"(x0) : "r"(x1), "r"(x2), "r"(x3), "r"(x4), "r"(x8) : "memory", "cc");
  return x0;
}

// Given no restorer, the arm64 kernel returns from a handler through the
// sigreturn trampoline of its vDSO, which it maps into every process (no
// setting leaves it out), and which debuggers know.
const Restorers kSignal_restorers = {nullptr, nullptr};

}  // namespace arch
