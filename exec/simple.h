// SPDX-License-Identifier: MIT
#pragma once

namespace exec {

// Runs top from PATH with its streams on /dev/null and waits for it. Returns
// only when it exited with code 0; on any other outcome writes one report
// line to standard error and ends the process with status 1.
void Run_simple_app();

}  // namespace exec
