// SPDX-License-Identifier: MIT
#pragma once

#include <sys/types.h>

#include <csignal>

namespace exec {

// Who the program is and what it is doing, kept for the signal handlers and
// the report a fatal signal writes. One phase for each step of a run, in
// order.
enum class Phase : int {
  setting_up,  // giving every signal its response
  looking_up,  // searching PATH for top
  opening,     // opening /dev/null for top's streams
  starting,    // building top's environment and starting it
  closing,     // closing the program's own /dev/null handles
  waiting,     // waiting for top to end
  reporting,   // writing the report of a failure
};

struct Progress {
  pid_t self = 0;  // the program's own pid, learnt once at start
  volatile std::sig_atomic_t phase = static_cast<int>(Phase::setting_up);
  volatile pid_t child = 0;
  const char* volatile path = nullptr;
};

inline Progress progress;

inline void Enter(Phase phase) { progress.phase = static_cast<std::sig_atomic_t>(phase); }

}  // namespace exec
