// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>

namespace exec {

// Memory an ordinary run never touches, kept after the C library's own
// variables: the stack of a child created where clone3 is refused, and room
// for a resolved path too long for the short buffer of the run.
struct Run_memory {
  // Room for the child's way to exec and its signal frames (some 4 kB each).
  alignas(16) unsigned char child_stack[64 * 1024];
  // The longest PATH value an environment entry can carry, plus "/top".
  char long_path[128 * 1024 + 8];
};

extern Run_memory run_memory;

}  // namespace exec
