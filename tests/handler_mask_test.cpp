// SPDX-License-Identifier: MIT
// The mask each kind of handler runs with, read from /proc while a tracer
// holds the program inside the handler, at a system call it makes there
// with the handler's mask still in force: the sigreturn that ends an
// absorbing handler, the exit an ending handler makes, the getpid a report
// begins with.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>

#include "last_signal.h"
#include "launcher.h"

namespace {

using test::Sig;

// pid's SigBlk, as /proc shows it.
std::string Blocked_set(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("SigBlk:", 0) == 0) return line.substr(line.find_first_not_of(":\t ", 6));
  }
  return {};
}

// How a handler returns where the kernel gave it a frame without siginfo:
// 32-bit ARM, i386 and s390x have a sigreturn of their own for that.
#ifdef SYS_sigreturn
constexpr long kPlain_sigreturn = SYS_sigreturn;
#else
constexpr long kPlain_sigreturn = -1;
#endif

// Traces pid, which waits for its child, sends it `signal`, lets it take the
// signal, and returns its SigBlk as it stands at its first entry into
// `call` (or `other_call`) after that: empty if it ends first. Then lets it
// go on untraced.
std::string Blocked_in_handler(pid_t pid, int signal, long call, long other_call) {
  std::string blocked;
  if (ptrace(PTRACE_SEIZE, pid, nullptr, PTRACE_O_TRACESYSGOOD) != 0) {
    ADD_FAILURE() << "ptrace(PTRACE_SEIZE): " << std::strerror(errno);
    return blocked;
  }
  int status = 0;
  if (ptrace(PTRACE_INTERRUPT, pid, nullptr, nullptr) != 0 ||
      waitpid(pid, &status, __WALL) != pid) {
    ADD_FAILURE() << "ptrace(PTRACE_INTERRUPT): " << std::strerror(errno);
    return blocked;
  }
  test::Signal(pid, signal);  // taken once it runs again
  bool delivered = false;
  int deliver = 0;
  for (;;) {
    if (ptrace(PTRACE_SYSCALL, pid, nullptr, deliver) != 0) break;
    deliver = 0;
    if (waitpid(pid, &status, __WALL) != pid || !WIFSTOPPED(status)) break;  // it ended
    if (WSTOPSIG(status) == (SIGTRAP | 0x80)) {
      __ptrace_syscall_info info = {};
      if (delivered && ptrace(PTRACE_GET_SYSCALL_INFO, pid, sizeof info, &info) > 0 &&
          info.op == PTRACE_SYSCALL_INFO_ENTRY) {
        const long nr = static_cast<long>(info.entry.nr);
        if (nr == call || nr == other_call) {
          blocked = Blocked_set(pid);
          break;
        }
        // Back in its wait, the handler over: it was not caught there.
        if (nr == SYS_waitid || nr == SYS_wait4 || nr == SYS_restart_syscall) break;
      }
    } else if (status >> 16 == 0 && WSTOPSIG(status) == signal) {
      deliver = signal;  // the signal's delivery: let the handler run
      delivered = true;
    }
  }
  ptrace(PTRACE_DETACH, pid, nullptr, nullptr);
  return blocked;
}

TEST(HandlerMask, EachHandlerRunsWithItsSignalsHeldOff) {
  SKIP_IF_EMULATED(test::emulated::kTrace);
  // Every signal but the two no mask holds (SIGKILL, SIGSTOP), to the
  // kernel's last: 64, or MIPS's 128.
  const std::uint64_t every = ~(Sig(SIGKILL) | Sig(SIGSTOP));
  const std::uint64_t every_past_64 = test::kHas_signal_128 ? ~std::uint64_t{0} : 0;
  // A report holds off the report signals and the absorbed ones, but not
  // those that end the program at once.
  const std::uint64_t report = test::kReported | test::kAbsorbedNamed | test::kAbsorbedRealtime;
  enum Ends { absorbed, ended, reported };
  struct Case {
    const char* name;
    int signal;
    bool first_process;
    long call, other_call;  // where the handler is caught
    std::uint64_t held_off, held_off_past_64;
    Ends then;
  };
  const Case cases[] = {
      {"absorbing", SIGUSR1, false, SYS_rt_sigreturn, kPlain_sigreturn, every, every_past_64,
       absorbed},
      {"absorbing a real-time signal", 40, false, SYS_rt_sigreturn, kPlain_sigreturn, every,
       every_past_64, absorbed},
      {"ending, as the first process", SIGTERM, true, SYS_exit_group, -1, every, every_past_64,
       ended},
      {"reporting", SIGQUIT, false, SYS_getpid, -1, report, every_past_64, reported},
  };
  const bool namespaces = test::Pid_namespaces_work();
  for (const Case& c : cases) {
    if (c.first_process && !namespaces) {
      std::cout << "not run: " << c.name << " (no PID namespace can be made here)\n";
      continue;
    }
    test::Fake_path fake;
    test::Running run({.env = fake.Env({"FAKE_TOP_ACT=wait:3", "FAKE_TOP_READY_FD=3"}),
                       .ready_fd = true,
                       .pid_namespace = c.first_process});
    const pid_t child = run.Wait_ready();
    ASSERT_GT(child, 0) << c.name;
    const pid_t pid = run.pid();
    test::Wait_until([pid] { return test::In_wait_for_child(pid) || test::Ended(pid); });
    const std::string blocked = Blocked_in_handler(pid, c.signal, c.call, c.other_call);
    if (c.then == absorbed) test::Signal(child, SIGUSR1);
    const test::Outcome out = run.Finish();
    if (c.then != absorbed) test::Signal(child, SIGUSR1);
    ASSERT_FALSE(blocked.empty()) << c.name << ": not caught in its handler; " << out.Describe();
    EXPECT_EQ(test::Low_signals(blocked), c.held_off) << c.name << ": " << blocked;
    EXPECT_EQ(test::High_signals(blocked), c.held_off_past_64) << c.name << ": " << blocked;
    switch (c.then) {
      case absorbed:
        EXPECT_EQ(test::Strip_header(out.err), "exit status 3") << c.name;
        break;
      case ended:
        EXPECT_TRUE(out.Exited(128 + SIGTERM)) << c.name << ": " << out.Describe();
        break;
      case reported:
        EXPECT_TRUE(out.Exited(2)) << c.name << ": " << out.Describe();
        break;
    }
  }
}

}  // namespace
