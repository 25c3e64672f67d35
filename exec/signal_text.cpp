// SPDX-License-Identifier: MIT
#include "exec/signal_text.h"

#include <signal.h>

#include <array>
#include <cstddef>

#include "kernel_numbers.h"  // the kernel's own numbers for the target

namespace exec {
namespace {

// A signal by its name: the C library's number for it, the kernel's, the
// name without "SIG", and its description. One macro gives the first three
// from the one name, so no entry can pair a number with another's name.
struct Named_signal {
  int number;
  int kernels;
  std::string_view name;
  std::string_view description;
};
#define RUNTOP_SIGNAL(name) name, kernel_uapi::k_##name, std::string_view(#name).substr(3)

// Keyed by name: each architecture numbers them its own way (MIPS has
// SIGUSR1 at 16, where x86-64 has SIGSTKFLT). SIGSTKFLT is only where the
// architecture has it; SIGEMT, MIPS's seventh, reads "EMT trap", as glibc
// describes it (musl's text is "Emulator trap").
constexpr Named_signal kNamed[] = {
    {RUNTOP_SIGNAL(SIGHUP), "hangup"},
    {RUNTOP_SIGNAL(SIGINT), "interrupt"},
    {RUNTOP_SIGNAL(SIGQUIT), "quit"},
    {RUNTOP_SIGNAL(SIGILL), "illegal instruction"},
    {RUNTOP_SIGNAL(SIGTRAP), "trace/breakpoint trap"},
    {RUNTOP_SIGNAL(SIGABRT), "aborted"},
#ifdef SIGEMT
    {RUNTOP_SIGNAL(SIGEMT), "EMT trap"},
#endif
    {RUNTOP_SIGNAL(SIGBUS), "bus error"},
    {RUNTOP_SIGNAL(SIGFPE), "floating point exception"},
    {RUNTOP_SIGNAL(SIGKILL), "killed"},
    {RUNTOP_SIGNAL(SIGUSR1), "user defined signal 1"},
    {RUNTOP_SIGNAL(SIGSEGV), "segmentation fault"},
    {RUNTOP_SIGNAL(SIGUSR2), "user defined signal 2"},
    {RUNTOP_SIGNAL(SIGPIPE), "broken pipe"},
    {RUNTOP_SIGNAL(SIGALRM), "alarm clock"},
    {RUNTOP_SIGNAL(SIGTERM), "terminated"},
#ifdef SIGSTKFLT
    {RUNTOP_SIGNAL(SIGSTKFLT), "stack fault"},
#endif
    {RUNTOP_SIGNAL(SIGCHLD), "child exited"},
    {RUNTOP_SIGNAL(SIGCONT), "continued"},
    {RUNTOP_SIGNAL(SIGSTOP), "stopped (signal)"},
    {RUNTOP_SIGNAL(SIGTSTP), "stopped"},
    {RUNTOP_SIGNAL(SIGTTIN), "stopped (tty input)"},
    {RUNTOP_SIGNAL(SIGTTOU), "stopped (tty output)"},
    {RUNTOP_SIGNAL(SIGURG), "urgent I/O condition"},
    {RUNTOP_SIGNAL(SIGXCPU), "CPU time limit exceeded"},
    {RUNTOP_SIGNAL(SIGXFSZ), "file size limit exceeded"},
    {RUNTOP_SIGNAL(SIGVTALRM), "virtual timer expired"},
    {RUNTOP_SIGNAL(SIGPROF), "profiling timer expired"},
    {RUNTOP_SIGNAL(SIGWINCH), "window changed"},
    {RUNTOP_SIGNAL(SIGIO), "I/O possible"},
    {RUNTOP_SIGNAL(SIGPWR), "power failure"},
    {RUNTOP_SIGNAL(SIGSYS), "bad system call"},
};
#undef RUNTOP_SIGNAL

constexpr bool Numbered_as_the_kernel() {
  for (const Named_signal& s : kNamed) {
    if (s.number != s.kernels || s.number <= 0 || s.number >= _NSIG) return false;
    for (const Named_signal& t : kNamed) {
      if (&s != &t && s.number == t.number) return false;
    }
  }
  return true;
}
static_assert(Numbered_as_the_kernel(),
              "the C library numbers a signal unlike the kernel, or two signals alike");

constexpr int Highest_named() {
  int highest = 0;
  for (const Named_signal& s : kNamed) highest = s.number > highest ? s.number : highest;
  return highest;
}

struct Signal_entry {
  std::string_view name;
  std::string_view description;
};

// What the program reads: indexed by this architecture's numbers, made
// from the table above when the program is built. Entry 0 and any number
// no name has stay empty.
constexpr std::array<Signal_entry, Highest_named() + 1> By_number() {
  std::array<Signal_entry, Highest_named() + 1> table = {};
  for (const Named_signal& s : kNamed) {
    table[static_cast<std::size_t>(s.number)] = {s.name, s.description};
  }
  return table;
}
constexpr std::array kSignals = By_number();

// Every architecture here names each number up to its highest named one,
// so a number below the table's end needs no check for an entry.
constexpr bool Names_every_number() {
  for (std::size_t i = 1; i < kSignals.size(); ++i) {
    if (kSignals[i].name.empty()) return false;
  }
  return true;
}
static_assert(Names_every_number(), "a signal number below the highest named one has no name");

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
