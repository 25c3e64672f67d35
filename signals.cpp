// SPDX-License-Identifier: MIT
#include "signals.h"

#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <array>

#include "arch/arch.h"
#include "exec/child.h"
#include "exec/progress.h"
#include "signal_report.h"

namespace {

using Signals = arch::Kernel_sigset;

// By name: each architecture numbers them its own way. SIGSTKFLT is only
// where the architecture has it; MIPS's SIGEMT, a trap as SIGTRAP is, is
// answered as SIGTRAP is.
constexpr int kReported[] = {
    SIGQUIT,   SIGILL, SIGTRAP, SIGABRT, SIGBUS, SIGFPE, SIGSEGV, SIGSYS,
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
#ifdef SIGEMT
    SIGEMT,
#endif
};

// SIGCHLD is absorbed too, by its default action, which does nothing; see
// below.
constexpr std::array kAbsorbed = {SIGUSR1, SIGUSR2,   SIGPIPE, SIGALRM,  SIGURG, SIGXCPU,
                                  SIGXFSZ, SIGVTALRM, SIGPROF, SIGWINCH, SIGIO,  SIGPWR};
// The kernel's real-time signals start at 32 on every architecture; the C
// libraries keep the first three for themselves. The rest, to the
// kernel's last (64, or MIPS's 128, one past what its C libraries name),
// are absorbed.
constexpr int kFirstRealtime = 32;
static_assert(kernel_uapi::k_SIGRTMIN == kFirstRealtime, "the kernel's real-time signals move");
constexpr int kFirstAbsorbedRealtime = kFirstRealtime + 3;

constexpr Signals Of_absorbed() {
  Signals set = {};
  for (int signal : kAbsorbed) set.Add(signal);
  for (int signal = kFirstAbsorbedRealtime; signal <= arch::kLast_signal; ++signal) set.Add(signal);
  return set;
}

constexpr Signals Of_reported() {
  Signals set = {};
  for (int signal : kReported) set.Add(signal);
  return set;
}

constexpr Signals Of_never_blocked() {
  Signals set = Of_reported();
  for (int signal : {SIGHUP, SIGINT, SIGTERM, SIGCHLD, SIGPROF}) set.Add(signal);
  for (int signal = kFirstRealtime; signal < kFirstAbsorbedRealtime; ++signal) set.Add(signal);
  return set;
}

// The responses and the mask are set straight through the kernel. musl's
// sigaction adds three system calls of its own (it unblocks its internal
// signals at the first handler, and blocks every signal around a change of
// SIGABRT), some 4 us on a run of 1 ms; and the C libraries refuse their
// own signals in sigaction, sigprocmask and sigaddset (glibc 32 and 33,
// musl 32 to 34), which the program must unblock. Where the kernel wants
// to be told how a handler returns, the architecture's restorer says it.
constexpr unsigned long kRestorer = 0x04000000;  // SA_RESTORER

void Install(int signal, void* handler, unsigned long flags, const Signals& mask) {
  const arch::Restorer restorer =
      (flags & SA_SIGINFO) != 0 ? arch::kSignal_restorers.with_info : arch::kSignal_restorers.plain;
  arch::Kernel_sigaction action = {};
  action.handler = handler;
  action.flags = static_cast<decltype(action.flags)>(flags | (restorer != nullptr ? kRestorer : 0));
  arch::Set_restorer(action, restorer);
  arch::Set_mask(action, mask);
  syscall(SYS_rt_sigaction, signal, &action, nullptr, sizeof action.mask);
}

void* Handler(void (*handler)(int)) { return reinterpret_cast<void*>(handler); }

void Absorb(int signal) { exec::Reraise_in_starting_child(signal); }

// The first process of a PID namespace is spared every signal left at its
// default action, so it ends itself, as a shell would report such an end.
void End_as_first_process(int signal) {
  if (!exec::Reraise_in_starting_child(signal)) _exit(128 + signal);
}

// The build gives the kernel's own numbers and set size, which it cannot
// refuse; a sandbox's refusal leaves `old` at the default action.
bool Inherited_ignore(int signal) {
  arch::Kernel_sigaction old = {};
  syscall(SYS_rt_sigaction, signal, nullptr, &old, sizeof old.mask);
  return old.handler == Handler(SIG_IGN);
}

}  // namespace

void Set_up_signals() {
  // The only thread's id is the process's: musl answers it from what the
  // kernel told it at start, with no system call (glibc asks the kernel).
  exec::progress.self = gettid();

  // Handlers that only absorb or end run with every other signal held off:
  // they are over at once, and a child that shares them (where clone3 is
  // refused, until it executes top) nests no frames on its stack.
  constexpr Signals kEvery = arch::Kernel_sigset_full();
  if (exec::progress.self == 1) {
    for (int signal : {SIGHUP, SIGINT}) {
      if (!Inherited_ignore(signal)) Install(signal, Handler(End_as_first_process), 0, kEvery);
    }
    Install(SIGTERM, Handler(End_as_first_process), 0, kEvery);
  } else {
    Install(SIGTERM, Handler(SIG_DFL), 0, {});  // an inherited ignore of termination does not hold
  }

  // A handler that does nothing, rather than an ignore, which the child
  // would inherit. SA_RESTART keeps the wait going.
  for (int signal : kAbsorbed) Install(signal, Handler(Absorb), SA_RESTART, kEvery);
  for (int signal = kFirstAbsorbedRealtime; signal <= arch::kLast_signal; ++signal)
    Install(signal, Handler(Absorb), SA_RESTART, kEvery);

  // One report at a time, and no absorbed signal in the middle of one; the
  // signals that end the program at once still do.
  constexpr Signals kDuringReport = Signals(Of_reported()).Add(Of_absorbed());
  for (int signal : kReported) {
    Install(signal, reinterpret_cast<void*>(On_report_signal), SA_SIGINFO, kDuringReport);
  }

  // The default action rather than an ignore: an ignored SIGCHLD would let
  // the kernel reap the child unseen. The default does nothing at all, so
  // the child's end costs no handler run.
  Install(SIGCHLD, Handler(SIG_DFL), 0, {});

  // Unblocked only now that every response is in place, so that a signal
  // already pending at start meets the same response as one sent later.
  // 32 to 34 among them, by this mask of the kernel's (see above).
  constexpr Signals kUnblock = Of_never_blocked();
  syscall(SYS_rt_sigprocmask, SIG_UNBLOCK, &kUnblock, nullptr, sizeof kUnblock);
}
