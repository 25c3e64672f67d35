// SPDX-License-Identifier: MIT
#include "exec/signal_text.h"

#include <array>

namespace exec {
namespace {

struct Signal_entry {
  std::string_view name;
  std::string_view description;
};

// Indexed by signal number; entry 0 is a placeholder.
constexpr std::array<Signal_entry, 32> kSignals = {{
    {"", ""},
    {"HUP", "hangup"},
    {"INT", "interrupt"},
    {"QUIT", "quit"},
    {"ILL", "illegal instruction"},
    {"TRAP", "trace/breakpoint trap"},
    {"ABRT", "aborted"},
    {"BUS", "bus error"},
    {"FPE", "floating point exception"},
    {"KILL", "killed"},
    {"USR1", "user defined signal 1"},
    {"SEGV", "segmentation fault"},
    {"USR2", "user defined signal 2"},
    {"PIPE", "broken pipe"},
    {"ALRM", "alarm clock"},
    {"TERM", "terminated"},
    {"STKFLT", "stack fault"},
    {"CHLD", "child exited"},
    {"CONT", "continued"},
    {"STOP", "stopped (signal)"},
    {"TSTP", "stopped"},
    {"TTIN", "stopped (tty input)"},
    {"TTOU", "stopped (tty output)"},
    {"URG", "urgent I/O condition"},
    {"XCPU", "CPU time limit exceeded"},
    {"XFSZ", "file size limit exceeded"},
    {"VTALRM", "virtual timer expired"},
    {"PROF", "profiling timer expired"},
    {"WINCH", "window changed"},
    {"IO", "I/O possible"},
    {"PWR", "power failure"},
    {"SYS", "bad system call"},
}};

constexpr bool Has_entry(int number) {
  return number > 0 && static_cast<unsigned>(number) < kSignals.size();
}

}  // namespace

void Add_signal_description(Text_buffer& out, int number) {
  if (Has_entry(number)) {
    out.Add(kSignals[static_cast<unsigned>(number)].description);
    return;
  }
  out.Add("signal ");
  out.Add_decimal(number);
}

std::string_view Signal_name(int number) {
  return Has_entry(number) ? kSignals[static_cast<unsigned>(number)].name : std::string_view{};
}

}  // namespace exec
