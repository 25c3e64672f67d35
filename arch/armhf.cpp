// SPDX-License-Identifier: MIT
// 32-bit ARM, hard float: no fast start (the child is made by the C
// library's clone on a stack of its own); the kernel returns from signal
// handlers through code of its own.
#include <cerrno>

#include "arch/arch.h"

namespace arch {

// The mask at 12, right after the restorer: this ABI aligns a 64-bit
// integer to 8 bytes, which would put it at 16.
static_assert(Kernel_sigaction_is(0, 4, 8, 12, 20), "the armhf kernel's sigaction differs");

long Clone3_on_callers_stack(void*, std::size_t, int (*)(void*)) { return -ENOSYS; }

long System_call(long number, long a, long b, long c, long d, long e) {
  return Library_system_call(number, a, b, c, d, e);
}

// Given no restorer, a 32-bit ARM kernel returns from a handler through the
// sigreturn code of its signal page, which it maps into every process, and
// a 64-bit kernel does the same for a 32-bit process; debuggers know that
// code.
const Restorers kSignal_restorers = {nullptr, nullptr};

}  // namespace arch
