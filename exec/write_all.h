// SPDX-License-Identifier: MIT
#pragma once

#include <string_view>

namespace exec {

// Writes all of text to fd: the rest of a partial write at once, an
// interrupted write again, and a full non-blocking stream once it drains.
// A broken pipe ends the process by SIGPIPE; other failures are dropped.
// Async-signal-safe.
void Write_all(int fd, std::string_view text);

// Ends the process by the default action of `signal`, even when it was
// ignored, caught or blocked; as the first process of a PID namespace, which
// no such signal can end, with status 128 + signal. Async-signal-safe.
[[noreturn]] void End_by_signal(int signal);

}  // namespace exec
