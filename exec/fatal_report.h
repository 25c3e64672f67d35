// SPDX-License-Identifier: MIT
#pragma once

#include "exec/failure.h"

namespace exec {

// Writes "YYYY/MM/DD HH:MM:SS text\n" (local time) to standard error in one
// request and ends the process with status 1.
[[noreturn]] void Fatal_report(const Failure& failure);

}  // namespace exec
