// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>

// What differs from one processor architecture to the next, each in a
// file of its own that the build picks by the Debian name of the target
// (amd64.cpp, arm64.cpp; portable.cpp for those with no fast start).
namespace arch {

// Starts `child` as vfork would, by clone3 with the given arguments (which
// give no stack): it shares the caller's memory, runs on the caller's own
// stack below the caller's frame, and never returns; the caller is held
// until it has executed a program or ended. Returns the child's pid or
// -errno; -ENOSYS where this architecture has no such start, and the
// caller then takes the portable one.
long Clone3_on_callers_stack(void* args, std::size_t size, int (*child)(void*));

// Where a signal handler returns to: a function that makes the
// rt_sigreturn call, for a kernel that needs one given (SA_RESTORER); or
// nullptr where the kernel supplies its own return.
using Restorer = void (*)();
extern const Restorer kSignal_restorer;

}  // namespace arch
