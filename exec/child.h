// SPDX-License-Identifier: MIT
#pragma once

#include <sys/types.h>

#include <array>

#include "exec/failure.h"

namespace exec {

// The program's own handles on the null device for the child's 0, 1 and 2.
struct Null_handles {
  std::array<int, 3> fd = {-1, -1, -1};
};

// Opens the null device read-only, write-only and write-only again, each
// close-on-exec. On failure the handles already open are closed.
Failure Open_null_devices(Null_handles& handles);

void Close_null_devices(Null_handles& handles);

// Starts `path` once, with argv {"top"}, the given environment, the handles
// as 0, 1 and 2, and the program's own mask (the inherited one less the
// signals never blocked). Caught signals start at their default action, as
// exec leaves them; the few the program left ignored are exactly those the
// child keeps. A child whose start failed has already been collected when
// this returns; the program's mask and errno are as they were.
Failure Start_child(const char* path, char* const* envp, const Null_handles& handles, pid_t& pid);

// Every signal handler of the program calls this first. In the child, which
// shares the program's memory and handlers until it executes top, it sets
// the signal to its default action in the child and sends it again, so that
// it acts as it would in top, and returns true: the handler must then
// return at once. In the program it does nothing and returns false.
bool Reraise_in_starting_child(int signal);

}  // namespace exec
