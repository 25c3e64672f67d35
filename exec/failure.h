// SPDX-License-Identifier: MIT
#pragma once

#include "exec/text_buffer.h"

namespace exec {

// How a run went wrong. Every step of the runner returns one of these next to
// its result; only the top of the runner acts on it, and only through its
// text. A default-made Failure means "no failure".
struct Failure {
  enum class Kind : unsigned char {
    none,
    not_found,   // no runnable top along PATH
    open,        // opening the null device; number is errno
    start,       // creating the child or executing path; number is errno
    wait_ended,  // waiting for the child to end; number is errno
    collect,     // collecting the child's status; number is errno
    exit_code,   // the child exited; number is its code
    signal,      // the child was killed; number is the signal
  };

  Kind kind = Kind::none;
  int number = 0;
  bool core_dumped = false;
  const char* path = nullptr;  // for open and start

  constexpr explicit operator bool() const { return kind != Kind::none; }
};

// Appends the one-line text of a failure: context first, then the cause.
void Add_failure_text(Text_buffer& out, const Failure& failure);

}  // namespace exec
