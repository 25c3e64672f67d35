// SPDX-License-Identifier: MIT
// 64-bit POWER, little-endian: no fast start (the child is made by the C
// library's clone on a stack of its own); the kernel returns from signal
// handlers through code of its own.
#include <cerrno>

#include "arch/arch.h"

namespace arch {

static_assert(Kernel_sigaction_is(0, 8, 16, 24, 32), "the ppc64el kernel's sigaction differs");

long Clone3_on_callers_stack(void*, std::size_t, int (*)(void*)) { return -ENOSYS; }

long System_call(long number, long a, long b, long c, long d, long e) {
  return Library_system_call(number, a, b, c, d, e);
}

// The powerpc kernel takes no restorer: it returns from a handler through
// the sigreturn trampoline of its vDSO, or, for a process without one,
// through one it writes into the signal frame.
const Restorers kSignal_restorers = {nullptr, nullptr};

}  // namespace arch
