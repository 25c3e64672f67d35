// SPDX-License-Identifier: MIT
#include "exec/signal_text.h"

#include <signal.h>

#include <array>
#include <cstddef>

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

// Each signal's name in the target's C library, at its number in the table
// above, which holds Linux's generic numbers: a target numbering a signal
// otherwise would get another signal's name, so the build refuses it. The
// program's responses cover the signals 1 to 64.
constexpr std::array<int, 32> kNumbers = {
    0,         SIGHUP,  SIGINT,    SIGQUIT, SIGILL,   SIGTRAP, SIGABRT, SIGBUS,
    SIGFPE,    SIGKILL, SIGUSR1,   SIGSEGV, SIGUSR2,  SIGPIPE, SIGALRM, SIGTERM,
    SIGSTKFLT, SIGCHLD, SIGCONT,   SIGSTOP, SIGTSTP,  SIGTTIN, SIGTTOU, SIGURG,
    SIGXCPU,   SIGXFSZ, SIGVTALRM, SIGPROF, SIGWINCH, SIGIO,   SIGPWR,  SIGSYS};

constexpr bool Numbered_as_the_table() {
  for (std::size_t i = 0; i < kNumbers.size(); ++i) {
    if (kNumbers[i] != static_cast<int>(i)) return false;
  }
  return true;
}
static_assert(Numbered_as_the_table(), "this target numbers signals unlike the signal table");
static_assert(_NSIG == 65, "the program's responses cover exactly the signals 1 to 64");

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
