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
// as 0, 1 and 2 and the child's fixed signal state. A child whose start
// failed has already been collected when this returns.
Failure Start_child(const char* path, char* const* envp, const Null_handles& handles, pid_t& pid);

// Waits for the child to end, then collects it; success only for exit code 0.
Failure Wait_for_child(pid_t pid);

}  // namespace exec
