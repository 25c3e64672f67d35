// SPDX-License-Identifier: MIT
#include "exec/run_memory.h"

#include "exec/large_buffer.h"

namespace exec {

RUNTOP_LARGE_BUFFER Run_memory run_memory;

}  // namespace exec
