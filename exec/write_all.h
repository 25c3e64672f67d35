#pragma once

#include <string_view>

namespace exec {

// Writes all of text to fd: the rest of a partial write at once, an
// interrupted write again, and a full non-blocking stream once it drains.
// A broken pipe ends the process by SIGPIPE; other failures are dropped.
// Async-signal-safe.
void Write_all(int fd, std::string_view text);

// Ends the process by SIGPIPE's default action, even when the signal was
// ignored, caught or blocked.
[[noreturn]] void End_by_broken_pipe();

}  // namespace exec
