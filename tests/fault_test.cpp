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
#include <sys/un.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "launcher.h"

namespace {

using test::Fake_path;
using test::Outcome;
using test::Strip_header;

constexpr const char* kStrace = "/usr/bin/strace";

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

class Faults : public ::testing::Test {
 protected:
  void SetUp() override {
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

TEST_F(Faults, StartFailureErrorNumbers) {
  const std::pair<const char*, std::string> cases[] = {{"41", "errno 41"},
                                                       {"133", "errno 133"},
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
  struct Case {
    std::vector<std::string> strace;
    std::string text;
  };
  const Case cases[] = {
      {{"-e", "trace=vfork", "-e", "inject=vfork:error=EAGAIN"},
       "resource temporarily unavailable"},
      {{"-e", "trace=vfork", "-e", "inject=vfork:error=ENOMEM"}, "cannot allocate memory"},
      // The child's own calls: placing its first and third handle, then exec.
      {{"-e", "trace=dup2", "-e", "inject=dup2:error=EBADF:when=1"}, "bad file descriptor"},
      {{"-e", "trace=dup2", "-e", "inject=dup2:error=EBUSY:when=3"}, "device or resource busy"},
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

TEST_F(Faults, SignalsReachingTheChildBeforeItBecomesTopActAsInTop) {
  // A signal sent to the child while it is still the program's copy (here
  // as it places its first handle) takes the action it would have in top;
  // none of the program's handlers acts for it there.
  struct Case {
    const char* signal;
    std::uint64_t ignored;
    const char* report;  // nullptr: top ran and exited 0
  };
  const Case cases[] = {
      {"SIGQUIT", 0, "signal: quit"},
      {"SIGUSR1", 0, "signal: user defined signal 1"},
      {"SIGTERM", 0, "signal: terminated"},
      {"SIGINT", test::Sig(SIGINT), nullptr},  // an inherited ignore reaches top
      {"SIGWINCH", 0, nullptr},                // ignored by default
  };
  for (const Case& c : cases) {
    const std::string trace_file = fake.dir / "trace";
    // A sanitized build must not look for leaks under the tracer at exit.
    const Outcome out = test::Run(
        {.env = fake.Env({"ASAN_OPTIONS=detect_leaks=0"}),
         .args = {"-f", "-qq", "-o", trace_file, "-e", "trace=dup2", "-e",
                  std::string("inject=dup2:signal=") + c.signal + ":when=1", "--", test::Runtop()},
         .ignored = c.ignored,
         .program = kStrace,
         .in_child = [] {
           const rlimit none = {0, 0};
           setrlimit(RLIMIT_CORE, &none);
         }});
    if (c.report == nullptr) {
      EXPECT_TRUE(out.Exited(0)) << c.signal << ": " << out.Describe();
    } else {
      EXPECT_TRUE(out.Exited(1)) << c.signal << ": " << out.Describe();
      EXPECT_EQ(Strip_header(out.err), c.report) << c.signal;
    }
    unlink(fake.record.c_str());
  }
}

TEST_F(Faults, WaitStagesFailAfterTheChildStarted) {
  const std::pair<const char*, const char*> cases[] = {
      {"inject=waitid:error=EINVAL", "waitid: invalid argument"},
      {"inject=waitid:error=ECHILD", "waitid: no child processes"},
      {"inject=wait4:error=ECHILD", "wait: no child processes"},
      {"inject=wait4:error=EFAULT", "wait: bad address"},
  };
  for (const auto& [inject, text] : cases) {
    const Traced t = Run_traced(fake, {"-e", "trace=waitid,wait4", "-e", inject});
    EXPECT_TRUE(t.out.Exited(1)) << t.out.Describe();
    EXPECT_EQ(Strip_header(t.out.err), text);
    EXPECT_TRUE(test::Read_record(fake.record).present) << "the child should have started";
  }
}

TEST_F(Faults, InterruptedWaitsAreResumed) {
  const Traced t =
      Run_traced(fake, {"-e", "trace=waitid,wait4", "-e", "inject=waitid,wait4:error=EINTR:when=1"},
                 {"FAKE_TOP_ACT=exit:6"});
  EXPECT_EQ(Strip_header(t.out.err), "exit status 6");
}

TEST_F(Faults, PartialWriteIsFollowedByExactlyTheRest) {
  // The first write "accepts" 10 bytes without writing them: what arrives is
  // the line less its first 10 bytes, then nothing else.
  const Traced t = Run_traced(fake, {"-e", "trace=write", "-e", "inject=write:retval=10:when=1"},
                              {"FAKE_TOP_ACT=exit:3"});
  EXPECT_TRUE(t.out.Exited(1)) << t.out.Describe();
  EXPECT_EQ(Strip_header("2026/12/15" + t.out.err), "exit status 3") << t.out.err;
}

TEST_F(Faults, InterruptedWriteIsRetriedAndTheLineArrivesOnce) {
  const Traced t = Run_traced(fake, {"-e", "trace=write", "-e", "inject=write:error=EINTR:when=1"},
                              {"FAKE_TOP_ACT=exit:3"});
  EXPECT_TRUE(t.out.Exited(1)) << t.out.Describe();
  EXPECT_EQ(Strip_header(t.out.err), "exit status 3");
}

TEST_F(Faults, EachNullDeviceOpenFailsInTurn) {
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

TEST_F(Faults, ZoneSettingsNeverOpenADeviceFifoOrSocket) {
  // Opening some devices has effects of its own, so only a regular file may
  // be opened for reading; a zone file itself is opened, as a control.
  const std::string d = fake.dir.path();
  mkfifo((d + "/fifo").c_str(), 0644);
  const int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address = {.sun_family = AF_UNIX};
  const std::string socket_path = d + "/socket";
  socket_path.copy(address.sun_path, sizeof address.sun_path - 1);
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  test::Make_symlink("/dev/zero", d + "/zero-link");
  test::Write_file(d + "/zone", test::Tiny_zone(12300, "ODD", "ODD-3:25"));
  const std::pair<std::string, bool> cases[] = {
      {"/dev/zero", false},  {"/dev/tty", false},       {d + "/fifo", false}, {socket_path, false},
      {"/dev/stdin", false}, {d + "/zero-link", false}, {d + "/zone", true},
  };
  for (const auto& [tz, opened] : cases) {
    const Traced t =
        Run_traced(fake, {"-e", "trace=open,openat"}, {"FAKE_TOP_ACT=exit:3", "TZ=" + tz});
    EXPECT_TRUE(t.out.Exited(1)) << t.out.Describe();
    EXPECT_EQ(t.trace.find("\"" + tz + "\"") != std::string::npos, opened) << tz << "\n" << t.trace;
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
