// SPDX-License-Identifier: MIT
#include "signals.h"

#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <array>
#include <cstdint>

#include "exec/child.h"
#include "exec/progress.h"
#include "signal_report.h"

namespace {

constexpr std::uint64_t Bit(int signal) { return std::uint64_t{1} << (signal - 1); }

constexpr std::array kReported = {SIGQUIT, SIGILL,  SIGTRAP,   SIGABRT, SIGBUS,
                                  SIGFPE,  SIGSEGV, SIGSTKFLT, SIGSYS};

// SIGCHLD is absorbed too, by its default action, which does nothing; see
// below.
constexpr std::array kAbsorbed = {SIGUSR1, SIGUSR2,   SIGPIPE, SIGALRM,  SIGURG, SIGXCPU,
                                  SIGXFSZ, SIGVTALRM, SIGPROF, SIGWINCH, SIGIO,  SIGPWR};
constexpr int kFirstAbsorbedRealtime = 35;
constexpr int kLastSignal = 64;

constexpr std::uint64_t Never_blocked() {
  std::uint64_t bits = Bit(SIGHUP) | Bit(SIGINT) | Bit(SIGTERM) | Bit(SIGCHLD) | Bit(SIGPROF) |
                       Bit(32) | Bit(33) | Bit(34);
  for (int signal : kReported) bits |= Bit(signal);
  return bits;
}

void Absorb(int signal) { exec::Reraise_in_starting_child(signal); }

// The first process of a PID namespace is spared every signal left at its
// default action, so it ends itself, as a shell would report such an end.
void End_as_first_process(int signal) {
  if (!exec::Reraise_in_starting_child(signal)) _exit(128 + signal);
}

bool Inherited_ignore(int signal) {
  struct sigaction old = {};
  return sigaction(signal, nullptr, &old) == 0 && old.sa_handler == SIG_IGN;
}

void Install(int signal, const struct sigaction& action) { sigaction(signal, &action, nullptr); }

}  // namespace

void Set_up_signals() {
  exec::progress.self = getpid();

  // Handlers that only absorb or end run with every other signal held off:
  // they are over at once, and a child that shares them (until it executes
  // top) nests no frames on its small stack.
  struct sigaction action = {};
  sigfillset(&action.sa_mask);
  if (exec::progress.self == 1) {
    action.sa_handler = End_as_first_process;
    for (int signal : {SIGHUP, SIGINT}) {
      if (!Inherited_ignore(signal)) Install(signal, action);
    }
  } else {
    action.sa_handler = SIG_DFL;
  }
  Install(SIGTERM, action);  // an inherited ignore of termination does not hold

  // A handler that does nothing, rather than an ignore, which the child
  // would inherit. SA_RESTART keeps the wait going.
  action.sa_handler = Absorb;
  action.sa_flags = SA_RESTART;
  for (int signal : kAbsorbed) Install(signal, action);
  for (int signal = kFirstAbsorbedRealtime; signal <= kLastSignal; ++signal)
    Install(signal, action);

  // One report at a time, and no absorbed signal in the middle of one; the
  // signals that end the program at once still do.
  action = {};
  action.sa_sigaction = On_report_signal;
  action.sa_flags = SA_SIGINFO;
  for (int signal : kReported) sigaddset(&action.sa_mask, signal);
  for (int signal : kAbsorbed) sigaddset(&action.sa_mask, signal);
  for (int signal = kFirstAbsorbedRealtime; signal <= kLastSignal; ++signal)
    sigaddset(&action.sa_mask, signal);
  for (int signal : kReported) Install(signal, action);

  // The default action rather than an ignore: an ignored SIGCHLD would let
  // the kernel reap the child unseen. The default does nothing at all, so
  // the child's end costs no handler run.
  action = {};
  action.sa_handler = SIG_DFL;
  Install(SIGCHLD, action);

  // Unblocked only now that every response is in place, so that a signal
  // already pending at start meets the same response as one sent later.
  // Straight to the kernel: the C library will not unblock 32 and 33 for us.
  const std::uint64_t unblock = Never_blocked();
  syscall(SYS_rt_sigprocmask, SIG_UNBLOCK, &unblock, nullptr, sizeof unblock);
}
