// SPDX-License-Identifier: MIT
#pragma once

#include <sys/types.h>

#include <csignal>

namespace exec {

// Who the program is and what the runner is doing, kept for the signal
// handlers and the report a fatal signal writes.
enum class Phase : int { looking_up, starting, waiting, reporting };

struct Progress {
  pid_t self = 0;  // the program's own pid, learnt once at start
  volatile std::sig_atomic_t phase = static_cast<int>(Phase::looking_up);
  volatile pid_t child = 0;
  const char* volatile path = nullptr;
};

inline Progress progress;

inline void Enter(Phase phase) { progress.phase = static_cast<std::sig_atomic_t>(phase); }

}  // namespace exec
