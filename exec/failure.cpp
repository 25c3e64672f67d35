// SPDX-License-Identifier: MIT
#include "exec/failure.h"

#include "exec/error_text.h"
#include "exec/signal_text.h"

namespace exec {
namespace {

// The context goes out through plain Add, unescaped, so callers pass fixed words here and write a
// path themselves beforehand.
void Add_with_error(Text_buffer& out, std::string_view context, int number) {
  out.Add(context);
  out.Add(": ");
  Add_error_text(out, number);
}

}  // namespace

// Adds no newline, since Fatal_report ends the line; Kind::none leaves the buffer as it was.
void Add_failure_text(Text_buffer& out, const Failure& failure) {
  switch (failure.kind) {
    case Failure::Kind::none:
      break;
    case Failure::Kind::not_found:
      out.Add("exec: \"top\": executable file not found in $PATH");
      break;
    case Failure::Kind::open:
    case Failure::Kind::start:
      out.Add(failure.kind == Failure::Kind::open ? "open " : "fork/exec ");
      out.Add_escaped(failure.path);
      // The path is already out, escaped, so the empty context adds just the separator and the
      // cause: kind start with path "/bin/top" gives "fork/exec /bin/top: " and then the error
      // text.
      Add_with_error(out, "", failure.number);
      break;
    case Failure::Kind::wait_ended:
      Add_with_error(out, "waitid", failure.number);
      break;
    case Failure::Kind::collect:
      Add_with_error(out, "wait", failure.number);
      break;
    case Failure::Kind::exit_code:
      out.Add("exit status ");
      // Here number is the child's own exit code, not an errno, so it is printed as it is: 2 gives
      // "exit status 2".
      out.Add_decimal(failure.number);
      break;
    case Failure::Kind::signal:
      out.Add("signal: ");
      Add_signal_description(out, failure.number);
      if (failure.core_dumped) out.Add(" (core dumped)");
      break;
  }
}

}  // namespace exec
