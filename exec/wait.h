// SPDX-License-Identifier: MIT
#pragma once

#include <sys/types.h>

#include "exec/failure.h"

namespace exec {

// Waits for the child to end, then collects it; success only for exit code
// 0. As the first process of a PID namespace, also collects the orphans
// that end meanwhile. Where the system offers no wait that leaves the child
// to be collected, goes straight to collecting it (and, as the first
// process, every orphan that ends before it).
Failure Wait_for_child(pid_t pid);

// The outcome a collected wait status gives: none for an exit with code 0,
// else the exit code, or the signal and whether a core image was written.
Failure Outcome_of(int status);

}  // namespace exec
