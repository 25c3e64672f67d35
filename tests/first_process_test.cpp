// SPDX-License-Identifier: MIT
// The program as the first process of a PID namespace, as a container's
// entry point: the kernel spares such a process every signal left at its
// default action, and hands it the namespace's orphans.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "launcher.h"

namespace {

using test::Fake_path;
using test::Outcome;
using test::Running;
using test::Sig;

constexpr const char* kStrace = "/usr/bin/strace";

// The pid of the process tracing pid, 0 when none does.
pid_t Tracer_of(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("TracerPid:", 0) == 0) return std::stoi(line.substr(10));
  }
  return 0;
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
    if (act.rfind("wait:", 0) == 0 || ends_at_once || act.rfind("held-", 0) == 0) {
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
  // A tracer attached from outside holds the collection of the orphan back,
  // so that top ends in the meantime: a collection that took any child
  // would take top, and its status would be lost.
  SKIP_IF_EMULATED(test::emulated::kTrace);
  if (access(kStrace, X_OK) != 0) GTEST_SKIP() << "strace is needed (tools/install-deps)";
  auto run = Start("held-orphan-race:4");
  const pid_t pid = run->pid();
  const std::string pid_text = std::to_string(pid);
  const pid_t tracer = fork();
  if (tracer == 0) {
    execl(kStrace, kStrace, "-qq", "-o", "/dev/null", "-p", pid_text.c_str(), "-e", "trace=wait4",
          "-e", "inject=wait4:delay_enter=300000:when=1", static_cast<char*>(nullptr));
    _exit(127);
  }
  // Until it is attached, or has ended without attaching.
  bool tracer_ended = false;
  test::Wait_until([&] {
    tracer_ended = waitpid(tracer, nullptr, WNOHANG) == tracer;
    return tracer_ended || Tracer_of(pid) != 0;
  });
  ASSERT_FALSE(tracer_ended) << kStrace << " could not trace the program";
  test::Signal(test::First_child(pid), SIGUSR1);
  const Outcome out = run->Finish();
  EXPECT_EQ(test::Strip_header(out.err), "exit status 4") << out.Describe();
  waitpid(tracer, nullptr, 0);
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
