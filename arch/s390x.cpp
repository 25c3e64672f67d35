// SPDX-License-Identifier: MIT
// IBM Z: no fast start (the child is made by the C library's clone on a
// stack of its own); the kernel returns from signal handlers through code
// of its own.
#include <cerrno>

#include "arch/arch.h"

namespace arch {

static_assert(Kernel_sigaction_is(0, 8, 16, 24, 32), "the s390x kernel's sigaction differs");

long Clone3_on_callers_stack(void*, std::size_t, int (*)(void*)) { return -ENOSYS; }

long System_call(long number, long a, long b, long c, long d, long e) {
  return Library_system_call(number, a, b, c, d, e);
}

// Given no restorer, the s390 kernel returns from a handler through the
// sigreturn code of its vDSO, or, on kernels without one, through code it
// writes into the signal frame.
const Restorers kSignal_restorers = {nullptr, nullptr};

}  // namespace arch
