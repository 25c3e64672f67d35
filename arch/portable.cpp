// SPDX-License-Identifier: MIT
// Architectures with no fast start of their own (armhf, i386, ppc64el,
// s390x): the child is made by the C library's clone on a stack of its own,
// and the kernel returns from signal handlers through its own trampoline.
#include <cerrno>

#include "arch/arch.h"

namespace arch {

long Clone3_on_callers_stack(void*, std::size_t, int (*)(void*)) { return -ENOSYS; }

const Restorer kSignal_restorer = nullptr;

}  // namespace arch
