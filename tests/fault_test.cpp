// SPDX-License-Identifier: MIT
// Failures an ordinary run cannot reach, forced by strace's fault injection
// on the built binary: a start failing with odd error numbers, either wait
// stage failing, a partial or interrupted report write, and each /dev/null
// open failing in turn.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "launcher.h"

namespace {

using test::Fake_path;
using test::Outcome;
using test::Strip_header;

constexpr const char* kStrace = "/usr/bin/strace";

// The call the child places its handles with, on every architecture.
const std::string kDup = "dup3";

// The call that makes the child on every architecture (clone is asked only
// where it is refused).
const std::string kStart = "clone3";

struct Traced {
  Outcome out;
  std::string trace;  // strace's own record of the calls
};

// Runs runtop under strace with the given filters; `top` is a copy of the
// stand-in (not a link), so a path filter on it names the file itself.
Traced Run_traced(const Fake_path& fake, const std::vector<std::string>& strace_args,
                  const std::vector<std::string>& env = {}) {
  const std::string trace_file = fake.dir / "trace";
  std::vector<std::string> args = {"-f", "-qq", "-o", trace_file};
  args.insert(args.end(), strace_args.begin(), strace_args.end());
  args.push_back("--");
  args.push_back(test::Runtop());
  Traced t;
  t.out = test::Run({.env = fake.Env(env), .args = args, .program = kStrace});
  t.trace = test::Read_file(trace_file);
  return t;
}

// Whether strace can set what a call of a process of this build returns. On
// a 64-bit MIPS kernel, strace 6.1 cannot for a 32-bit process: it skips the
// call, then fails to set the outcome, and the process sees ENOSYS. So the
// stand-in's getppid, whose value every C library hands back as it came, is
// made to return a number no pid can be, once.
bool Outcomes_injected() {
  static const bool injected = [] {
    const Fake_path fake;
    const Outcome out =
        test::Run({.env = fake.Env(),
                   .args = {"-qq", "-o", "/dev/null", "-e", "trace=getppid", "-e",
                            "inject=getppid:retval=5000000", "--", test::Fake_top()},
                   .program = kStrace});
    return test::Read_file(fake.record).find("\nppid 5000000\n") != std::string::npos ||
           !out.Exited(0);  // a tracer that fails otherwise fails the tests themselves
  }();
  return injected;
}
#define SKIP_UNLESS_OUTCOMES_INJECTED()                                                     \
  if (!Outcomes_injected())                                                                 \
  GTEST_SKIP() << "strace cannot inject faults into this process on this kernel (a return " \
                  "value it injected did not take)"

class Faults : public ::testing::Test {
 protected:
  void SetUp() override {
    SKIP_IF_EMULATED(test::emulated::kTrace);
    ASSERT_EQ(access(kStrace, X_OK), 0) << "strace is needed (tools/install-deps installs it)";
    unlink((fake.bin + "/top").c_str());
    std::ifstream from(test::Fake_top(), std::ios::binary);
    std::stringstream bytes;
    bytes << from.rdbuf();
    test::Write_file(fake.bin + "/top", bytes.str(), 0755);
  }
  Fake_path fake;
  std::string top() const { return fake.bin + "/top"; }
};

TEST_F(Faults, ChildIsStartedTheFastWay) {
  // Where the kernel allows clone3 with its handlers cleared, the child is
  // made by it on the program's stack: no pipe for the start's outcome and
  // no clone. One run's calls, the program's and its child's until top,
  // are counted for the record: every architecture makes the same.
  // A sanitized build must not look for leaks under the tracer at exit.
  const Traced t = Run_traced(fake, {}, {"ASAN_OPTIONS=detect_leaks=0"});
  ASSERT_TRUE(t.out.Exited(0)) << t.out.Describe();
  std::istringstream lines(t.trace);
  std::string line, program_pid, child_pid;
  int program_calls = -1, child_calls = 0;  // less the execve strace made it by
  bool child_in_top = false;
  while (std::getline(lines, line)) {
    const std::string pid = line.substr(0, line.find(' '));
    const std::string call = line.substr(line.find_first_not_of(' ', pid.size()));
    if (program_pid.empty()) program_pid = pid;
    if (call.rfind("---", 0) == 0 || call.rfind("<...", 0) == 0) continue;
    if (pid == program_pid) {
      ++program_calls;
      EXPECT_EQ(call.rfind("pipe", 0), std::string::npos) << call;
      EXPECT_EQ(call.rfind("clone(", 0), std::string::npos) << call;
      if (call.rfind("clone3(", 0) == 0) {
        EXPECT_NE(call.find("CLONE_VM|CLONE_VFORK|CLONE_CLEAR_SIGHAND"), std::string::npos) << call;
        EXPECT_NE(call.find("stack=NULL"), std::string::npos) << call;
      }
    } else if (!child_in_top) {
      if (child_pid.empty()) child_pid = pid;
      ++child_calls;
      child_in_top = call.rfind("execve(", 0) == 0;
    }
  }
  EXPECT_FALSE(child_pid.empty()) << t.trace;
  std::printf("one run: %d system calls by runtop, %d by its child until it executes top\n",
              program_calls, child_calls);
}

TEST_F(Faults, StartFailureErrorNumbers) {
  // A number that names no error on this architecture, and an error that
  // the program's table does not hold (x86-64's 133, MIPS's 168).
  SKIP_UNLESS_OUTCOMES_INJECTED();
  int unnamed = 1;
  while (strerrorname_np(unnamed) != nullptr) ++unnamed;
  const std::pair<std::string, std::string> cases[] = {
      {std::to_string(unnamed), "errno " + std::to_string(unnamed)},
      {"EHWPOISON", "errno " + std::to_string(EHWPOISON)},
      {"ENOMEM", "cannot allocate memory"},
      {"EACCES", "permission denied"}};
  for (const auto& [error, text] : cases) {
    const Traced t = Run_traced(fake, {"-P", top(), "-e", "trace=execve", "-e",
                                       std::string("inject=execve:error=") + error});
    EXPECT_TRUE(t.out.Exited(1)) << t.out.Describe();
    EXPECT_EQ(Strip_header(t.out.err), "fork/exec " + top() + ": " + text);
  }
}

TEST_F(Faults, StartFailsAtEveryStepOfTheChildsStart) {
  SKIP_UNLESS_OUTCOMES_INJECTED();
  struct Case {
    std::vector<std::string> strace;
    std::string text;
  };
  const Case cases[] = {
      {{"-e", "trace=" + kStart, "-e", "inject=" + kStart + ":error=EAGAIN"},
       "resource temporarily unavailable"},
      {{"-e", "trace=" + kStart, "-e", "inject=" + kStart + ":error=ENOMEM"},
       "cannot allocate memory"},
      // EFTYPE's number, after EHWPOISON's: a number like any the table
      // does not hold, whether or not the build's <errno.h> names it.
      {{"-e", "trace=" + kStart, "-e",
        "inject=" + kStart + ":error=" + std::to_string(EHWPOISON + 1)},
       "errno " + std::to_string(EHWPOISON + 1)},
      // Without clone3, clone is asked instead, and its failure reported.
      {{"-e", "trace=clone3,clone", "-e", "inject=clone3:error=ENOSYS", "-e",
        "inject=clone:error=EAGAIN"},
       "resource temporarily unavailable"},
      // The child's own calls: placing its first and third handle, then exec.
      {{"-e", "trace=" + kDup, "-e", "inject=" + kDup + ":error=EBADF:when=1"},
       "bad file descriptor"},
      {{"-e", "trace=" + kDup, "-e", "inject=" + kDup + ":error=EMFILE:when=3"},
       "too many open files"},
      {{"-P", top(), "-e", "trace=execve", "-e", "inject=execve:error=ENOEXEC"},
       "exec format error"},
  };
  for (const Case& c : cases) {
    const int orphans_before = test::orphans_reaped;
    const Traced t = Run_traced(fake, c.strace);
    EXPECT_TRUE(t.out.Exited(1)) << t.out.Describe();
    EXPECT_EQ(Strip_header(t.out.err), "fork/exec " + top() + ": " + c.text);
    EXPECT_FALSE(test::Read_record(fake.record).present) << "top must not have run";
    // A child left uncollected would have come to this process to reap.
    EXPECT_EQ(test::orphans_reaped, orphans_before) << c.text;
  }
}

// A signal sent to the child while it is still the program's copy (here
// as it places its first handle) takes the action it would have in top;
// none of the program's handlers acts for it there. As the first process
// of a PID namespace whose children start a further one, the child is
// pid 1 too, and the first process of its own namespace, where a signal
// at its default action is dropped: top would run on, and so must it.
// Each case with clone3 refused with each of `refusals` in turn (none:
// ""): the child is then created with the program's handlers.
void Signal_the_child_before_top(const Fake_path& fake, const std::vector<std::string>& refusals) {
  enum Layout { plain, first_process, nested };
  struct Case {
    const char* signal;
    std::uint64_t ignored;
    Layout layout;
    const char* report;  // nullptr: top ran and exited 0
  };
  const Case cases[] = {
      {"SIGQUIT", 0, plain, "signal: quit"},
      {"SIGUSR1", 0, plain, "signal: user defined signal 1"},
      {"SIGTERM", 0, plain, "signal: terminated"},
      {"SIGINT", test::Sig(SIGINT), plain, nullptr},  // an inherited ignore reaches top
      {"SIGWINCH", 0, plain, nullptr},                // ignored by default
      {"SIGQUIT", 0, first_process, "signal: quit"},
      {"SIGTERM", 0, first_process, "signal: terminated"},
      {"SIGQUIT", 0, nested, nullptr},
      {"SIGTERM", 0, nested, nullptr},
      {"SIGUSR1", 0, nested, nullptr},
  };
  const bool namespaces = test::Pid_namespaces_work();
  for (const std::string& refusal : refusals)
    for (const Case& c : cases) {
      if (c.layout != plain && !namespaces) continue;
      const std::string label = std::string(c.signal) + " layout " + std::to_string(c.layout) +
                                (refusal.empty() ? "" : " clone3 refused with " + refusal);
      const std::string trace_file = fake.dir / "trace";
      std::vector<std::string> args = {"-f", "-qq",
                                       "-o", trace_file,
                                       "-e", "trace=" + kDup + ",clone3",
                                       "-e", "inject=" + kDup + ":signal=" + c.signal + ":when=1"};
      if (!refusal.empty()) args.insert(args.end(), {"-e", "inject=clone3:error=" + refusal});
      args.push_back("--");
      if (c.layout != plain) {
        args.insert(args.end(), {"/usr/bin/unshare", "--fork", "--pid"});
        // Anyone but root needs a user namespace for it.
        if (geteuid() != 0) args.push_back("--map-root-user");
        if (c.layout == nested) args.insert(args.end(), {"/usr/bin/unshare", "--pid"});
      }
      args.push_back(test::Runtop());
      // A sanitized build must not look for leaks under the tracer at exit.
      const Outcome out = test::Run({.env = fake.Env({"ASAN_OPTIONS=detect_leaks=0"}),
                                     .args = args,
                                     .ignored = c.ignored,
                                     .program = kStrace,
                                     .in_child = [] {
                                       const rlimit none = {0, 0};
                                       setrlimit(RLIMIT_CORE, &none);
                                     }});
      if (c.report == nullptr) {
        EXPECT_TRUE(out.Exited(0)) << label << ": " << out.Describe();
        EXPECT_TRUE(test::Read_record(fake.record).present) << label;
      } else {
        EXPECT_TRUE(out.Exited(1)) << label << ": " << out.Describe();
        EXPECT_EQ(Strip_header(out.err), c.report) << label;
      }
      unlink(fake.record.c_str());
    }
}

TEST_F(Faults, SignalsReachingTheChildBeforeItBecomesTopActAsInTop) {
  Signal_the_child_before_top(fake, {""});
}

TEST_F(Faults, SignalsReachingTheChildActAsInTopWhereClone3IsRefused) {
  // As old kernels and container filters refuse it.
  SKIP_UNLESS_OUTCOMES_INJECTED();
  Signal_the_child_before_top(fake, {"ENOSYS", "EPERM", "EINVAL"});
}

TEST_F(Faults, ReportNamesTheStepItInterrupted) {
  // The tracer sends SIGQUIT as one call of each step returns; the report
  // must say what the program was doing then. The stand-in exits 3, so the
  // run reaches its own report. (Setting up is covered by the signals
  // pending at start: its calls are the C library's too.)
  struct Case {
    std::vector<std::string> strace;
    std::string doing;  // "CHILD" stands for the child's pid
  };
  const std::string shown = top();
  const Case cases[] = {
      {{"-P", top(), "-e", "trace=%%stat", "-e", "inject=%%stat:signal=SIGQUIT:when=1"},
       "looking top up in PATH"},
      {{"-P", "/dev/null", "-e", "trace=?open,openat", "-e",
        "inject=?open,openat:signal=SIGQUIT:when=2"},
       "opening /dev/null for top"},
      {{"-e", "trace=" + kStart, "-e", "inject=" + kStart + ":signal=SIGQUIT:when=1"},
       "starting " + shown},
      {{"-e", "trace=close_range", "-e", "inject=close_range:signal=SIGQUIT:when=1"},
       "closing its own /dev/null handles"},
      {{"-e", "trace=waitid", "-e", "inject=waitid:signal=SIGQUIT:when=1"},
       "waiting for child CHILD running " + shown},
      {{"-e", "trace=write", "-e", "inject=write:signal=SIGQUIT:when=1"}, "reporting a failure"},
  };
  for (const Case& c : cases) {
    const Traced t = Run_traced(fake, c.strace, {"FAKE_TOP_ACT=exit:3"});
    EXPECT_TRUE(t.out.Exited(2)) << c.doing << ": " << t.out.Describe();
    std::string doing = c.doing;
    if (const std::size_t at = doing.find("CHILD"); at != std::string::npos) {
      const std::size_t from = t.out.err.find("doing: waiting for child ") + 25;
      doing.replace(at, 5, t.out.err.substr(from, t.out.err.find(' ', from) - from));
    }
    EXPECT_NE(t.out.err.find("SIGQUIT: quit\npid: "), std::string::npos) << t.out.err;
    EXPECT_NE(t.out.err.find("\ndoing: " + doing + "\n"), std::string::npos) << c.doing << ":\n"
                                                                             << t.out.err;
  }
}

TEST_F(Faults, WaitStagesFailAfterTheChildStarted) {
  // A filter that refuses the first stage as not permitted refuses a wait
  // that exists: that is reported, not taken for a missing call.
  const Outcome refused =
      test::Run({.env = fake.Env({"FAKE_TOP_ACT=exit:3"}), .refused = {{SYS_waitid, EPERM}}});
  EXPECT_TRUE(refused.Exited(1)) << refused.Describe();
  EXPECT_EQ(Strip_header(refused.err), "waitid: operation not permitted");
  // The stand-in exits 3. A system without the first stage's wait skips it
  // and still reports the real outcome; every other failure is reported.
  SKIP_UNLESS_OUTCOMES_INJECTED();
  const std::pair<const char*, const char*> cases[] = {
      {"inject=waitid:error=EINVAL", "waitid: invalid argument"},
      {"inject=waitid:error=ECHILD", "waitid: no child processes"},
      {"inject=waitid:error=ENOSYS", "exit status 3"},
      {"inject=wait4:error=ECHILD", "wait: no child processes"},
      {"inject=wait4:error=EFAULT", "wait: bad address"},
      {"inject=wait4:error=ENOSYS", "wait: function not implemented"},
  };
  for (const auto& [inject, text] : cases) {
    const Traced t =
        Run_traced(fake, {"-e", "trace=waitid,wait4", "-e", inject}, {"FAKE_TOP_ACT=exit:3"});
    EXPECT_TRUE(t.out.Exited(1)) << t.out.Describe();
    EXPECT_EQ(Strip_header(t.out.err), text);
    EXPECT_TRUE(test::Read_record(fake.record).present) << "the child should have started";
  }
  // Healthy, with no first stage at all: nothing to report.
  // (A sanitized build must not look for leaks under the tracer at exit.)
  const Traced healthy =
      Run_traced(fake, {"-e", "trace=waitid", "-e", "inject=waitid:error=ENOSYS"},
                 {"ASAN_OPTIONS=detect_leaks=0"});
  EXPECT_TRUE(healthy.out.Exited(0)) << healthy.out.Describe();
}

TEST_F(Faults, InterruptedWaitsAreResumed) {
  SKIP_UNLESS_OUTCOMES_INJECTED();
  const Traced t =
      Run_traced(fake, {"-e", "trace=waitid,wait4", "-e", "inject=waitid,wait4:error=EINTR:when=1"},
                 {"FAKE_TOP_ACT=exit:6"});
  EXPECT_EQ(Strip_header(t.out.err), "exit status 6");
}

TEST_F(Faults, PartialWriteIsFollowedByExactlyTheRest) {
  // The first write "accepts" 10 bytes without writing them: what arrives is
  // the line less its first 10 bytes, then nothing else.
  SKIP_UNLESS_OUTCOMES_INJECTED();
  const Traced t = Run_traced(fake, {"-e", "trace=write", "-e", "inject=write:retval=10:when=1"},
                              {"FAKE_TOP_ACT=exit:3"});
  EXPECT_TRUE(t.out.Exited(1)) << t.out.Describe();
  EXPECT_EQ(Strip_header("2026/12/15" + t.out.err), "exit status 3") << t.out.err;
}

TEST_F(Faults, InterruptedWriteIsRetriedAndTheLineArrivesOnce) {
  SKIP_UNLESS_OUTCOMES_INJECTED();
  const Traced t = Run_traced(fake, {"-e", "trace=write", "-e", "inject=write:error=EINTR:when=1"},
                              {"FAKE_TOP_ACT=exit:3"});
  EXPECT_TRUE(t.out.Exited(1)) << t.out.Describe();
  EXPECT_EQ(Strip_header(t.out.err), "exit status 3");
}

TEST_F(Faults, EachNullDeviceOpenFailsInTurn) {
  SKIP_UNLESS_OUTCOMES_INJECTED();
  for (int which = 1; which <= 3; ++which) {
    const Traced t = Run_traced(fake, {"-P", "/dev/null", "-e", "trace=openat,close", "-e",
                                       "inject=openat:error=ENFILE:when=" + std::to_string(which)});
    EXPECT_TRUE(t.out.Exited(1)) << t.out.Describe();
    EXPECT_EQ(Strip_header(t.out.err), "open /dev/null: too many open files in system");
    EXPECT_FALSE(test::Read_record(fake.record).present) << "no child may start";
    // Every handle that did open is closed again.
    std::istringstream lines(t.trace);
    std::vector<std::string> opened, closed;
    for (std::string line; std::getline(lines, line);) {
      const std::size_t eq = line.rfind("= ");
      if (line.find("openat(") != std::string::npos && line.find("INJECTED") == std::string::npos) {
        opened.push_back(line.substr(eq + 2));
      } else if (line.find("close(") != std::string::npos) {
        closed.push_back(
            line.substr(line.find("close(") + 6, line.find(')') - line.find("close(") - 6));
      }
    }
    EXPECT_EQ(opened.size(), static_cast<std::size_t>(which - 1)) << t.trace;
    for (const std::string& fd : opened) {
      EXPECT_NE(std::find(closed.begin(), closed.end(), fd), closed.end()) << fd << " left open\n"
                                                                           << t.trace;
    }
  }
}

}  // namespace

namespace {

TEST_F(Faults, ZoneSettingsNeverOpenWhatCannotBeAZoneFile) {
  // Opening some devices has effects of its own, and reading some
  // pseudo-files consumes what they hold (/proc/kmsg hands each kernel log
  // record to one reader), so only a regular file of a zone file's size may
  // be opened for reading, and the stamp of every other setting is UTC. A
  // zone file itself is opened, as a control, and read for no more than its
  // size and the one byte that would show it grew.
  const std::string d = fake.dir.path();
  mkfifo((d + "/fifo").c_str(), 0644);
  const int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address = {.sun_family = AF_UNIX};
  const std::string socket_path = d + "/socket";
  socket_path.copy(address.sun_path, sizeof address.sun_path - 1);
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  test::Make_symlink("/dev/zero", d + "/zero-link");
  const std::string zone = test::Tiny_zone(12300, "ODD", "ODD-3:25");
  test::Write_file(d + "/zone", zone);
  test::Write_file(d + "/short", "TZif" + std::string(39, '\0'));  // a byte short of a header
  std::vector<std::pair<std::string, bool>> cases = {
      {"/dev/zero", false},       {"/dev/tty", false},           {d + "/fifo", false},
      {socket_path, false},       {"/dev/stdin", false},         {d + "/zero-link", false},
      {"/proc/self/stat", false}, {"/proc/self/environ", false}, {d + "/short", false},
      {d + "/zone", true},
  };
  if (geteuid() == 0 && access("/proc/kmsg", F_OK) == 0) cases.push_back({"/proc/kmsg", false});
  for (const auto& [tz, opened] : cases) {
    const std::time_t before = test::Before_run();
    const Traced t =
        Run_traced(fake, {"-e", "trace=?open,openat,read"}, {"FAKE_TOP_ACT=exit:3", "TZ=" + tz});
    const std::time_t after = test::After_run();
    EXPECT_TRUE(t.out.Exited(1)) << t.out.Describe();
    // The zone file's own open for reading, by its flags (a sanitizer's
    // runtime opens /proc/self/environ for itself), through the handle that
    // located and checked it.
    const std::string zone_open = "\"/proc/self/fd/3\", O_RDONLY|O_NOCTTY|O_NONBLOCK";
    EXPECT_EQ(t.trace.find("O_RDONLY|O_NOCTTY|O_NONBLOCK") != std::string::npos, opened)
        << tz << "\n"
        << t.trace;
    EXPECT_EQ(t.trace.find(zone_open) != std::string::npos, opened) << tz << "\n" << t.trace;
    EXPECT_TRUE(
        test::Stamped_between(t.out.err, "exit status 3", before, after, opened ? 12300 : 0))
        << tz << ": " << t.out.err;
    if (opened) {
      const std::string asked = ", " + std::to_string(zone.size() + 1) + ") = ";
      EXPECT_NE(t.trace.find(asked + std::to_string(zone.size()) + "\n"), std::string::npos)
          << t.trace;
    }
  }
  close(listener);
}

TEST_F(Faults, OwnFaultsReportThenTakeTheirDefaultAction) {
  // A signal injected by the tracer arrives as if the kernel sent it, which
  // is how a fault of the program's own looks: the report names no sender,
  // and the program then dies by the signal (for a core image).
  for (int signal : {SIGSEGV, SIGBUS, SIGFPE}) {
    const Traced t = Run_traced(
        fake,
        {"-e", "trace=waitid", "-e", "inject=waitid:signal=" + std::to_string(signal) + ":when=1"});
    EXPECT_TRUE(t.out.Killed_by(signal)) << signal << ": " << t.out.Describe();
    EXPECT_EQ(t.out.err.find("sent by"), std::string::npos) << t.out.err;
    EXPECT_EQ(t.out.err.rfind("SIG", 0), 0u) << t.out.err;
  }
  // The report-only signals exit with 2 all the same.
  const Traced quit =
      Run_traced(fake, {"-e", "trace=waitid", "-e", "inject=waitid:signal=SIGQUIT:when=1"});
  EXPECT_TRUE(quit.out.Exited(2)) << quit.out.Describe();
  EXPECT_EQ(quit.out.err.substr(0, 14), "SIGQUIT: quit\n");
}

}  // namespace
