// SPDX-License-Identifier: MIT
// The program as the first process of a PID namespace, as a container's
// entry point: the kernel spares such a process every signal left at its
// default action, and hands it the namespace's orphans.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include "launcher.h"

namespace {

using test::Fake_path;
using test::Outcome;
using test::Running;
using test::Sig;

// ptrace's last argument, a number in a pointer's place.
void* Data(long number) { return reinterpret_cast<void*>(number); }

// Traces pid, stopped; false if it cannot be traced.
bool Trace(pid_t pid) {
  if (ptrace(PTRACE_SEIZE, pid, nullptr, Data(PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL)) != 0)
    return false;
  int status = 0;
  return ptrace(PTRACE_INTERRUPT, pid, nullptr, nullptr) == 0 &&
         waitpid(pid, &status, __WALL) == pid && WIFSTOPPED(status);
}

// Runs traced pid on until a wait that leaves the child to be collected
// (waitid) has returned, and holds it there, in a stop: it has learnt that
// a child ended and collected nothing since. false if it ends first, or
// (let go) where the kernel cannot say which call it stopped in.
bool Hold_after_wait(pid_t pid) {
  long entered = -1;  // the call of the last entry stop
  int signal = 0;     // to deliver as it goes on
  for (;;) {
    int status = 0;
    if (ptrace(PTRACE_SYSCALL, pid, nullptr, Data(signal)) != 0 ||
        waitpid(pid, &status, __WALL) != pid || !WIFSTOPPED(status)) {
      return false;
    }
    signal = 0;
    if (WSTOPSIG(status) != (SIGTRAP | 0x80)) {
      // A signal on its way, passed on; else a stop of the tracing's own.
      if (status >> 16 == 0) signal = WSTOPSIG(status);
      continue;
    }
    __ptrace_syscall_info info = {};
    if (ptrace(PTRACE_GET_SYSCALL_INFO, pid, Data(sizeof info), &info) <= 0) {
      ptrace(PTRACE_DETACH, pid, nullptr, nullptr);
      return false;
    }
    if (info.op == PTRACE_SYSCALL_INFO_ENTRY) entered = static_cast<long>(info.entry.nr);
    if (info.op == PTRACE_SYSCALL_INFO_EXIT && entered == SYS_waitid && info.exit.rval == 0)
      return true;
  }
}

class FirstProcess : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!test::Pid_namespaces_work())
      GTEST_SKIP() << "no PID namespace can be made here, as root or in a user namespace";
  }

  // Starts the program in a new PID namespace with a stand-in doing `act`;
  // with a waiting act, returns once the program sits in its wait.
  std::unique_ptr<Running> Start(const std::string& act, std::uint64_t ignored = 0,
                                 std::vector<std::string> env = {},
                                 test::Stderr err = test::Stderr::pipe,
                                 std::vector<std::pair<long, int>> refused = {}) {
    env.push_back("FAKE_TOP_ACT=" + act);
    env.push_back("FAKE_TOP_READY_FD=3");
    auto run = std::make_unique<Running>(test::Launch{.env = fake.Env(env),
                                                      .ignored = ignored,
                                                      .err = err,
                                                      .ready_fd = true,
                                                      .pid_namespace = true,
                                                      .refused = refused});
    const bool ends_at_once = act.rfind("parent:", 0) == 0;
    if (act.rfind("wait:", 0) == 0 || ends_at_once) {
      // One that signals the program may be gone, namespace and all, by now.
      const pid_t child = run->Wait_ready();
      EXPECT_TRUE(child > 0 || (ends_at_once && child == 0)) << act << ": " << child;
      const pid_t pid = run->pid();
      test::Wait_until([pid] { return test::In_wait_for_child(pid) || test::Ended(pid); });
    }
    return run;
  }

  Fake_path fake;
};

TEST_F(FirstProcess, AnswersEverySignalAsElsewhereWithStatusesForTheEndings) {
  constexpr int kAbsorbed = -1;  // the wait goes on; the stand-in's exit 3 is reported
  struct Case {
    int signal;
    std::uint64_t ignored;
    int status;
  };
  const Case cases[] = {
      {SIGHUP, 0, 129},
      {SIGINT, 0, 130},
      {SIGTERM, 0, 143},
      {SIGTERM, Sig(SIGTERM), 143},
      {SIGHUP, Sig(SIGHUP), kAbsorbed},
      {SIGINT, Sig(SIGINT), kAbsorbed},
      {SIGUSR1, 0, kAbsorbed},
      {SIGQUIT, 0, 2},
  };
  for (const Case& c : cases) {
    const std::string label =
        "signal " + std::to_string(c.signal) + " ignored " + std::to_string(c.ignored != 0);
    auto run = Start("wait:3", c.ignored);
    const pid_t pid = run->pid();
    ASSERT_TRUE(test::Signal(pid, c.signal));
    if (c.status == kAbsorbed) {
      test::Wait_until([&] { return (test::Pending_signals(pid) & Sig(c.signal)) == 0; });
      test::Signal(test::First_child(pid), SIGUSR1);
    }
    const Outcome out = run->Finish();
    if (c.status == kAbsorbed) {
      EXPECT_TRUE(out.Exited(1)) << label << ": " << out.Describe();
      EXPECT_EQ(test::Strip_header(out.err), "exit status 3") << label;
    } else if (c.status == 2) {
      EXPECT_TRUE(out.Exited(2)) << label << ": " << out.Describe();
      EXPECT_EQ(out.err.rfind("SIGQUIT: quit\npid: 1\n", 0), 0u) << out.err;
    } else {
      EXPECT_TRUE(out.Exited(c.status)) << label << ": " << out.Describe();
      EXPECT_EQ(out.err, "") << label;
    }
  }
}

TEST_F(FirstProcess, SignalsFromInsideTheNamespaceEndItToo) {
  for (int signal : {SIGTERM, SIGHUP}) {
    const Outcome out = Start("parent:" + std::to_string(signal))->Finish();
    EXPECT_TRUE(out.Exited(128 + signal)) << signal << ": " << out.Describe();
  }
}

TEST_F(FirstProcess, EndingsBySignalOfItsOwnBecomeStatuses) {
  SKIP_IF_EMULATED(test::emulated::kOwnEnding);
  const Outcome piped = Start("exit:3", 0, {}, test::Stderr::broken_pipe)->Finish();
  EXPECT_TRUE(piped.Exited(128 + SIGPIPE)) << piped.Describe();

  auto run = Start("wait:3", 0, {"RUNTOP_CRASH=core"});
  test::Signal(run->pid(), SIGQUIT);
  const Outcome crashed = run->Finish();
  EXPECT_TRUE(crashed.Exited(128 + SIGABRT)) << crashed.Describe();
  EXPECT_EQ(crashed.err.rfind("SIGQUIT: quit\n", 0), 0u) << crashed.err;
}

// Also where a sandbox's filter refuses the wait that leaves a child to be
// collected, and the program can only collect.
const std::vector<std::pair<long, int>> kWaitStages[] = {{}, {{SYS_waitid, ENOSYS}}};

TEST_F(FirstProcess, CollectsAnAdoptedOrphanWhileTopRuns) {
  // The stand-in ends only once its orphan is gone altogether, so a program
  // that left the orphan a zombie would never see it end.
  for (const auto& refused : kWaitStages) {
    const Outcome out = Start("orphan:5", 0, {}, test::Stderr::pipe, refused)->Finish();
    EXPECT_EQ(test::Strip_header(out.err), "exit status 5")
        << refused.size() << ": " << out.Describe();
  }
}

TEST_F(FirstProcess, ChildEndingWithAnOrphanIsCollectedOnceAndReported) {
  for (const auto& refused : kWaitStages) {
    for (int round = 0; round < 50; ++round) {
      const Outcome out = Start("orphan-race:4", 0, {}, test::Stderr::pipe, refused)->Finish();
      ASSERT_EQ(test::Strip_header(out.err), "exit status 4")
          << refused.size() << " round " << round << ": " << out.Describe();
    }
  }
}

TEST_F(FirstProcess, ChildEndingWhileAnOrphanIsCollectedIsStillCollectedOnce) {
  // The orphan ends first, and top ends while the program is held before
  // collecting it: stopped before it has looked, so that both wait to be
  // collected at once, or traced once its wait has said that the orphan
  // ended, so that a collection that took any child would take top. Each
  // step waits until the last is seen done, and top ends unlike the orphan
  // (an exit with 0), so that only top's own ending gives the report.
  enum class Hold { stopped, traced };
  struct Case {
    Hold hold;
    const std::vector<std::pair<long, int>>& refused;
  };
  const Case cases[] = {{Hold::stopped, kWaitStages[0]},
                        {Hold::stopped, kWaitStages[1]},
                        {Hold::traced, kWaitStages[0]}};
  const std::pair<std::string, std::string> endings[] = {
      {"exit:4", "exit status 4"}, {"kill:" + std::to_string(SIGTERM), "signal: terminated"}};
  for (const Case& c : cases) {
    if (c.hold == Hold::traced && test::Emulated()) continue;  // test::emulated::kTrace
    for (const auto& [ending, report] : endings) {
      const std::string label = ending + (c.hold == Hold::traced ? " traced " : " stopped ") +
                                std::to_string(c.refused.size());
      auto run = Start("orphan-first:" + ending, 0, {}, test::Stderr::pipe, c.refused);
      const pid_t pid = run->pid();
      const pid_t top = run->Wait_ready();
      ASSERT_GT(top, 0) << label;
      const auto end_top = [&] {
        test::Signal(top, SIGUSR1);
        test::Wait_until([&] { return test::Ended(top); });
      };
      if (c.hold == Hold::stopped) {
        test::Signal(pid, SIGSTOP);
        test::Wait_until([&] { return test::Process_state(pid) == "T"; });
        test::Signal(top, SIGUSR1);
        test::Wait_until([&] {
          for (const pid_t child : test::Children_of(pid)) {
            if (child != top && test::Ended(child)) return true;
          }
          return false;
        });
        end_top();
        test::Signal(pid, SIGCONT);
      } else {
        ASSERT_TRUE(Trace(pid)) << label;
        test::Signal(top, SIGUSR1);
        const bool held = Hold_after_wait(pid);
        end_top();
        if (held) ptrace(PTRACE_DETACH, pid, nullptr, nullptr);
        EXPECT_TRUE(held) << label << ": not held after its wait";
      }
      const Outcome out = run->Finish();
      EXPECT_EQ(test::Strip_header(out.err), report) << label << ": " << out.Describe();
    }
  }
}

TEST_F(FirstProcess, ChildStartsAsElsewhere) {
  SKIP_IF_EMULATED(test::emulated::kChildSignalState);
  const std::uint64_t all = ~(Sig(SIGKILL) | Sig(SIGSTOP));
  const std::uint64_t kept = test::kKept;
  for (std::uint64_t ignored : {std::uint64_t{0}, all}) {
    const Outcome out = Start("exit:0", ignored)->Finish();
    EXPECT_TRUE(out.Exited(0)) << out.Describe();
    const test::Record r = test::Read_record(fake.record);
    ASSERT_TRUE(r.present);
    EXPECT_EQ(r.sig.at("SigIgn"), ignored & kept);
    EXPECT_EQ(r.sig.at("SigCgt"), 0u);
  }
}

}  // namespace
