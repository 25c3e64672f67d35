// SPDX-License-Identifier: MIT
// How the running program answers each signal while it waits for its child,
// from a clean start and from inherited ignores and masks.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "last_signal.h"
#include "launcher.h"

namespace {

using test::Fake_path;
using test::Launch;
using test::Outcome;
using test::Running;
using test::Sig;

enum class Expect { killed, report, absorbed, stops, aborts };

// Starts the program with a stand-in that waits, so the signal lands while
// the program waits; an absorbed signal must leave the real outcome to report.
struct Waiting_options {
  std::uint64_t ignored = 0;
  std::uint64_t blocked = 0;
  std::vector<std::string> env = {};
  test::Stderr err = test::Stderr::pipe;
  std::string top_dir = {};  // where PATH finds the stand-in; its own by default
};

struct Waiting_run {
  Fake_path fake;
  std::unique_ptr<Running> run;
  pid_t child = -1;

  explicit Waiting_run(Waiting_options o = {}) {
    o.env.push_back("FAKE_TOP_ACT=wait:3");
    o.env.push_back("FAKE_TOP_READY_FD=3");
    if (o.top_dir.empty()) {
      o.env = fake.Env(o.env);
    } else {
      o.env.insert(o.env.begin(), "PATH=" + o.top_dir);
    }
    run = std::make_unique<Running>(Launch{.env = o.env,
                                           .blocked = o.blocked,
                                           .ignored = o.ignored,
                                           .err = o.err,
                                           .ready_fd = true,
                                           .in_child = [] {
                                             // A group of its own, so stop
                                             // signals are not discarded as
                                             // sent to an orphaned group.
                                             setpgid(0, 0);
                                             const rlimit none = {0, 0};
                                             setrlimit(RLIMIT_CORE, &none);
                                           }});
    child = run->Wait_ready();
    // The child may be ready before the program is back from starting it;
    // wait until the program sits in waitid (or has died trying).
    const pid_t pid = run->pid();
    test::Wait_until([pid] { return test::In_wait_for_child(pid) || test::Ended(pid); });
  }
  void Release() const { test::Signal(child, SIGUSR1); }
  ~Waiting_run() {
    // A stand-in orphaned by a killed program is ours now; end it.
    std::ifstream stat("/proc/" + std::to_string(child) + "/stat");
    std::string pid, name, state;
    pid_t parent = 0;
    if (stat >> pid >> name >> state >> parent && parent == getpid()) test::Signal(child, SIGKILL);
  }
};

void Check(int signal, std::uint64_t ignored, std::uint64_t blocked, Expect expect,
           std::vector<std::string> env = {}) {
  const std::string label = "signal " + std::to_string(signal) +
                            " ignored=" + std::to_string(ignored) +
                            " blocked=" + std::to_string(blocked);
  Waiting_run w({.ignored = ignored, .blocked = blocked, .env = env});
  ASSERT_GT(w.child, 0) << label;
  ASSERT_TRUE(test::Signal(w.run->pid(), signal));
  if (expect == Expect::stops) {
    int status = 0;
    ASSERT_EQ(waitpid(w.run->pid(), &status, WUNTRACED), w.run->pid());
    ASSERT_TRUE(WIFSTOPPED(status)) << label;
    test::Signal(w.run->pid(), SIGCONT);
    expect = Expect::absorbed;
  }
  if (expect == Expect::absorbed) {
    // Let it be handled before the child ends; a blocked one stays pending.
    const pid_t pid = w.run->pid();
    if (signal > 64 || (blocked & Sig(signal)) == 0) {
      // (or until it has ended: a signal that kills it may still show)
      test::Wait_until(
          [pid, signal] { return test::Ended(pid) || !test::Signal_pending(pid, signal); });
    }
    w.Release();
  }
  const Outcome out = w.run->Finish();
  switch (expect) {
    case Expect::killed:
      EXPECT_TRUE(out.Killed_by(signal)) << label << ": " << out.Describe();
      EXPECT_EQ(out.err, "") << label;
      break;
    case Expect::aborts:  // the report, then the abort signal for a core image
      EXPECT_TRUE(out.Killed_by(SIGABRT)) << label << ": " << out.Describe();
      EXPECT_EQ(out.err.rfind("SIG", 0), 0u) << label << ": " << out.err;
      break;
    case Expect::report: {
      EXPECT_TRUE(out.Exited(2)) << label << ": " << out.Describe();
      const std::string first = out.err.substr(0, out.err.find('\n'));
      EXPECT_EQ(first.substr(0, 3), "SIG") << label;
      EXPECT_NE(out.err.find("\npid: " + std::to_string(w.run->pid()) + "\n"), std::string::npos)
          << out.err;
      EXPECT_NE(out.err.find("doing: waiting for child " + std::to_string(w.child) + " running " +
                             w.fake.bin + "/top\n"),
                std::string::npos)
          << out.err;
      EXPECT_NE(out.err.find("sent by: pid " + std::to_string(getpid()) + ", uid " +
                             std::to_string(getuid()) + "\n"),
                std::string::npos)
          << out.err;
      break;
    }
    default:
      EXPECT_TRUE(out.Exited(1)) << label << ": " << out.Describe();
      EXPECT_EQ(test::Strip_header(out.err), "exit status 3") << label;
  }
}

const std::uint64_t kNone = 0;

TEST(Signals, EndAtOnce) {
  for (int s : {SIGHUP, SIGINT, SIGTERM}) {
    Check(s, kNone, kNone, Expect::killed);
    Check(s, kNone, Sig(s), Expect::killed);  // unblocked at start
  }
  Check(SIGTERM, Sig(SIGTERM), kNone, Expect::killed);  // an ignore does not hold
  Check(SIGHUP, Sig(SIGHUP), kNone, Expect::absorbed);  // these keep it
  Check(SIGINT, Sig(SIGINT), kNone, Expect::absorbed);
}

TEST(Signals, ReportAndStatusTwo) {
  for (int s = 1; s <= 64; ++s) {
    if ((test::kReported & Sig(s)) == 0) continue;
    Check(s, kNone, kNone, Expect::report);
    Check(s, Sig(s), Sig(s),
          Expect::report);  // ignored and blocked at start: answered all the same
  }
}

TEST(Signals, ReportTextNamesTheSignal) {
  const std::pair<int, const char*> cases[] = {
      {SIGQUIT, "SIGQUIT: quit"},
      {SIGSEGV, "SIGSEGV: segmentation fault"},
#ifdef SIGSTKFLT
      {SIGSTKFLT, "SIGSTKFLT: stack fault"},
#endif
#ifdef SIGEMT
      {SIGEMT, "SIGEMT: EMT trap"},
#endif
      {SIGABRT, "SIGABRT: aborted"},
  };
  for (auto [s, first] : cases) {
#ifdef SIGSTKFLT
    // qemu-user hands SIGSTKFLT on as another signal to a target without
    // it (MIPS's SIGEMT).
    if (s == SIGSTKFLT && test::Emulated()) continue;
#endif
    Waiting_run w;
    test::Signal(w.run->pid(), s);
    const Outcome out = w.run->Finish();
    EXPECT_EQ(out.err.substr(0, out.err.find('\n')), first);
  }
}

// What /proc shows of pid's signals: SigBlk, SigCgt, SigIgn and the rest.
// The real-time signals past 64 (MIPS's 65 to 128), all absorbed, as the
// high half of a set; none elsewhere.
std::uint64_t Absorbed_past_64() { return test::kHas_signal_128 ? ~std::uint64_t{0} : 0; }

// Signals past 64 (MIPS's) under the same names with "High" after them.
std::map<std::string, std::uint64_t> Signal_sets(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::map<std::string, std::uint64_t> sig;
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("Sig", 0) == 0 && line.size() > 8) {
      const std::string set = line.substr(line.find('\t') + 1);
      sig[line.substr(0, 6)] = test::Low_signals(set);
      sig[line.substr(0, 6) + "High"] = test::High_signals(set);
    }
  }
  return sig;
}

TEST(Signals, OneReportEvenWhenAnotherReportSignalArrivesDuringIt) {
  SKIP_IF_EMULATED(test::emulated::kOwnSignals);
  // The first report waits for room on a full standard error; a second
  // report signal then arrives and must wait until the process is gone.
  Waiting_run w({.err = test::Stderr::full_nonblocking_pipe});
  const pid_t pid = w.run->pid();
  test::Signal(pid, SIGQUIT);
  test::Wait_until([pid] { return test::In_wait_for_room(pid); });
  // Meanwhile the kernel holds the report handler's own mask, read back as
  // the kernel has it: the report signals and the absorbed ones, no more.
  const std::uint64_t held_off = test::kReported | test::kAbsorbedNamed | test::kAbsorbedRealtime;
  std::map<std::string, std::uint64_t> sig = Signal_sets(pid);
  EXPECT_EQ(sig["SigBlk"], held_off);
  EXPECT_EQ(sig["SigBlkHigh"], Absorbed_past_64());
  // Queued now; if it is not held off, it is taken at the latest when the
  // wait for room returns.
  test::Signal(pid, SIGTRAP);
  const Outcome out = w.run->Finish();
  EXPECT_TRUE(out.Exited(2)) << out.Describe();
  const std::string report = out.err.substr(out.err.find_first_not_of('x'));
  EXPECT_EQ(report.rfind("SIGQUIT: quit\n", 0), 0u) << report;
  EXPECT_EQ(report.find("SIGTRAP"), std::string::npos) << report;
}

// A directory below base whose path is about `length` bytes long.
std::string Deep_dir(const std::string& base, std::size_t length) {
  std::string dir = base;
  mkdir(dir.c_str(), 0755);
  while (dir.size() < length) {
    dir += "/" + std::string(200, 'd');
    mkdir(dir.c_str(), 0755);
  }
  return dir;
}

TEST(Signals, ReportsCarryPathsWholeAndUnambiguous) {
  // Both reports: the signal report while waiting, and a start failure.
  test::Temp_dir scratch;
  const std::string odd = "a\nSIGQUIT forged\tb\x1b[31m\x7f~ \\x0a \x9b \xc2\x9b \xe9 caf\xc3\xa9";
  const std::string odd_shown =
      "a\\x0aSIGQUIT forged\\x09b\\x1b[31m\\x7f~ \\\\x0a \\x9b \\xc2\\x9b \\xe9 caf\xc3\xa9";
  struct Case {
    std::string dir, shown;
  };
  const Case cases[] = {
      {Deep_dir(scratch / "deep", 4000), ""},
      {scratch / odd, scratch / odd_shown},
  };
  for (const Case& c : cases) {
    const std::string shown = c.shown.empty() ? c.dir : c.shown;
    mkdir(c.dir.c_str(), 0755);
    test::Make_symlink(test::Fake_top(), c.dir + "/top");
    Waiting_run w({.top_dir = c.dir});
    test::Signal(w.run->pid(), SIGQUIT);
    const Outcome out = w.run->Finish();
    EXPECT_NE(out.err.find("\ndoing: waiting for child " + std::to_string(w.child) + " running " +
                           shown + "/top\nsent by: "),
              std::string::npos)
        << out.err;

    const std::string bad = c.dir + "/bad";
    mkdir(bad.c_str(), 0755);
    test::Write_file(bad + "/top", "not a program\n", 0755);
    const Outcome failed = test::Run({.env = {"PATH=" + bad}});
    EXPECT_EQ(test::Strip_header(failed.err), "fork/exec " + shown + "/bad/top: exec format error");
  }
}

TEST(Signals, CoreSettingEndsByAbortInstead) {
  Check(SIGQUIT, kNone, kNone, Expect::aborts, {"RUNTOP_CRASH=core"});
  Check(SIGSEGV, kNone, kNone, Expect::aborts, {"RUNTOP_CRASH=core"});
  Check(SIGQUIT, kNone, kNone, Expect::report, {"RUNTOP_CRASH=other"});
}

// What a debugger makes of a core image of the program: gdb's backtrace,
// which must name each of `frames`. Where RUNTOP_TEST_CORES names a
// directory, the core is also kept there as NAME.core, with the frames in
// NAME.frames, one a line, for a debugger elsewhere (the architectures'
// kernels run without gdb); without gdb the test then skips, saying so.
void Expect_backtrace(const std::string& core, const std::string& name,
                      const std::vector<std::string>& frames) {
  if (const char* keep = getenv("RUNTOP_TEST_CORES")) {
    const std::string kept = std::string(keep) + "/" + name;
    test::Write_file(kept + ".core", test::Read_file(core));
    std::string list;
    for (const std::string& frame : frames) list += frame + "\n";
    test::Write_file(kept + ".frames", list);
  }
  constexpr const char* kGdb = "/usr/bin/gdb";
  if (access(kGdb, X_OK) != 0) {
    if (getenv("RUNTOP_TEST_CORES") != nullptr)
      GTEST_SKIP() << "no gdb here: the core is kept for a debugger elsewhere";
    GTEST_SKIP() << "gdb is needed (tools/install-deps installs it)";
  }
  const std::string command =
      std::string(kGdb) + " -batch -nx -ex bt " + test::Runtop() + " " + core + " 2>&1";
  std::string trace;
  if (FILE* gdb = popen(command.c_str(), "r")) {
    char chunk[4096];
    for (std::size_t n; (n = fread(chunk, 1, sizeof chunk, gdb)) > 0;) trace.append(chunk, n);
    pclose(gdb);
  }
  for (const std::string& frame : frames) EXPECT_NE(trace.find(frame), std::string::npos) << trace;
}

// Where a core image lands: the current directory, named core or core.PID;
// empty when the kernel sends it elsewhere (kernel.core_pattern).
bool Cores_land_in_the_current_directory() {
  return test::Read_file("/proc/sys/kernel/core_pattern").rfind("core", 0) == 0;
}

std::string Core_in(const std::string& dir) {
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (entry.path().filename().string().rfind("core", 0) == 0) return entry.path();
  }
  return {};
}

TEST(Signals, CoreImageShowsWhereTheProgramWas) {
  // What a core image is for: its backtrace runs from the report handler
  // through the signal frame into the wait the signal interrupted, and on
  // up to main.
  SKIP_IF_EMULATED(test::emulated::kCore);
  if (!RUNTOP_IS_STATIC) GTEST_SKIP() << "the sanitizers' runtime writes no core image";
  if (!Cores_land_in_the_current_directory()) {
    GTEST_SKIP() << "core images are not written to the current directory here "
                 << "(kernel.core_pattern is " << test::Read_file("/proc/sys/kernel/core_pattern")
                 << ")";
  }
  Fake_path fake;
  test::Temp_dir cwd;
  Running run({.env = fake.Env({"FAKE_TOP_ACT=wait:3", "FAKE_TOP_READY_FD=3", "RUNTOP_CRASH=core"}),
               .cwd = cwd.path(),
               .ready_fd = true,
               .in_child = [] {
                 const rlimit any = {RLIM_INFINITY, RLIM_INFINITY};
                 setrlimit(RLIMIT_CORE, &any);
               }});
  const pid_t child = run.Wait_ready();
  const pid_t pid = run.pid();
  test::Wait_until([pid] { return test::In_wait_for_child(pid); });
  test::Signal(pid, SIGQUIT);
  const Outcome out = run.Finish();
  test::Signal(child, SIGUSR1);
  ASSERT_TRUE(out.Killed_by(SIGABRT) && WCOREDUMP(out.status)) << out.Describe();
  const std::string core = Core_in(cwd.path());
  ASSERT_FALSE(core.empty()) << "no core image in " << cwd.path();
  Expect_backtrace(core, "report", {"<signal handler called>", "Wait_for_child", " main ()"});
}

TEST(Signals, CoreImageOfTheStartingChildShowsItsWayFromMain) {
  // A signal that ends the child before it has executed top (sent by the
  // tracer as the child places its first handle) leaves a core image of
  // the child, which still shares the program's memory and stack: its
  // backtrace runs through the start's own code, up to main.
  SKIP_IF_EMULATED(test::emulated::kTrace);
  if (!RUNTOP_IS_STATIC) GTEST_SKIP() << "the sanitizers' runtime writes no core image";
  constexpr const char* kStrace = "/usr/bin/strace";
  ASSERT_EQ(access(kStrace, X_OK), 0) << "strace is needed (tools/install-deps installs it)";
  if (!Cores_land_in_the_current_directory()) {
    GTEST_SKIP() << "core images are not written to the current directory here "
                 << "(kernel.core_pattern is " << test::Read_file("/proc/sys/kernel/core_pattern")
                 << ")";
  }
  const std::string dup = "dup3";  // the child's call that places a handle
  Fake_path fake;
  test::Temp_dir cwd;
  const Outcome out =
      test::Run({.env = fake.Env(),
                 .args = {"-f", "-qq", "-o", "/dev/null", "-e", "trace=" + dup, "-e",
                          "inject=" + dup + ":signal=SIGQUIT:when=1", "--", test::Runtop()},
                 .cwd = cwd.path(),
                 .program = kStrace,
                 .in_child = [] {
                   const rlimit any = {RLIM_INFINITY, RLIM_INFINITY};
                   setrlimit(RLIMIT_CORE, &any);
                 }});
  ASSERT_EQ(test::Strip_header(out.err), "signal: quit (core dumped)") << out.Describe();
  const std::string core = Core_in(cwd.path());
  ASSERT_FALSE(core.empty()) << "no core image in " << cwd.path();
  Expect_backtrace(core, "starting-child", {"Become_top", "Start_child", " main ()"});
}

TEST(Signals, Absorbed) {
  for (int s : {SIGUSR1, SIGUSR2, SIGPIPE, SIGALRM, SIGCHLD, SIGURG, SIGXCPU, SIGXFSZ, SIGVTALRM,
                SIGPROF, SIGWINCH, SIGIO, SIGPWR, 35, 48, 64}) {
    if (s > 32 && test::Emulated()) continue;  // test::emulated::kOwnSignals
    Check(s, kNone, kNone, Expect::absorbed);
  }
  // MIPS's real-time signals go on to 128, one past the C library's last.
  for (int s : {65, 100, SIGRTMAX, test::kLast_kernel_signal}) {
    if (s <= 64 || s > test::kLast_kernel_signal || test::Emulated()) continue;
    Check(s, kNone, kNone, Expect::absorbed);
  }
  Check(SIGUSR1, Sig(SIGUSR1), Sig(SIGUSR1), Expect::absorbed);
  if (!test::Emulated()) Check(40, kNone, Sig(40), Expect::absorbed);  // stays blocked and pending
}

TEST(Signals, JobControlAndInternalsAsInherited) {
  SKIP_IF_EMULATED(test::emulated::kOwnSignals);
  Check(SIGTSTP, kNone, kNone, Expect::stops);
  Check(SIGTTIN, kNone, kNone, Expect::stops);
  Check(SIGTTOU, kNone, kNone, Expect::stops);
  Check(SIGTSTP, Sig(SIGTSTP), kNone, Expect::absorbed);
  Check(SIGTTOU, kNone, Sig(SIGTTOU), Expect::absorbed);  // blocked stays blocked
  Check(SIGCONT, kNone, kNone, Expect::absorbed);
  for (int s : {32, 33, 34}) {
    Check(s, kNone, kNone, Expect::killed);     // the default action ends it
    Check(s, Sig(s), kNone, Expect::absorbed);  // an inherited ignore holds
    Check(s, kNone, Sig(s), Expect::killed);    // unblocked at start
  }
}

TEST(Signals, EverythingIgnoredAtStart) {
  // A careless parent ignoring all it can: hang-up and interrupt keep the
  // ignore, termination and the report row answer as usual.
  const std::uint64_t all = ~(Sig(SIGKILL) | Sig(SIGSTOP));
  Check(SIGHUP, all, kNone, Expect::absorbed);
  Check(SIGINT, all, kNone, Expect::absorbed);
  Check(SIGTERM, all, kNone, Expect::killed);
  Check(SIGQUIT, all, kNone, Expect::report);
  Check(SIGUSR1, all, all, Expect::absorbed);
}

TEST(Signals, OwnStateWhileWaiting) {
  SKIP_IF_EMULATED(test::emulated::kProc);
  const std::uint64_t all = ~(Sig(SIGKILL) | Sig(SIGSTOP));
  Waiting_run w({.ignored = all, .blocked = all});
  std::map<std::string, std::uint64_t> sig = Signal_sets(w.run->pid());
  w.Release();
  w.run->Finish();
  // SIGCHLD is absorbed by its default action: neither caught nor ignored.
  const std::uint64_t caught = test::kReported | test::kAbsorbedNamed | test::kAbsorbedRealtime;
  const std::uint64_t ignored = test::kKept;
  EXPECT_EQ(sig["SigBlk"], all & ~test::kNeverBlocked);
  EXPECT_EQ(sig["SigCgt"], caught);
  EXPECT_EQ(sig["SigIgn"], ignored);
  // Past 64 (MIPS's 65 to 128): every one absorbed by a handler; the
  // launcher blocked and ignored none of them.
  EXPECT_EQ(sig["SigCgtHigh"], Absorbed_past_64());
  EXPECT_EQ(sig["SigBlkHigh"], 0u);
  EXPECT_EQ(sig["SigIgnHigh"], 0u);
}

TEST(Signals, PendingAtStartMeetTheSameResponseAsLater) {
  // Each signal is blocked and already pending when the program starts (its
  // launcher sent it to itself and then executed the program); the program
  // must answer it as if it arrived a moment later. The stand-in exits 3.
  enum Then { report, absorbed, killed, status };
  struct Case {
    int signal;
    std::uint64_t ignored;
    bool first_process;
    Then then;
    int status = 0;  // for `status`: the exit status
  };
  const Case cases[] = {
      {SIGQUIT, 0, false, report},
      {SIGABRT, 0, false, report},
      {SIGSYS, 0, false, report},
      {SIGSEGV, 0, false, report},  // sent by a process, not a fault (not emulated: kOwnSignals)
      {SIGQUIT, Sig(SIGQUIT), false, report},
      {SIGPROF, 0, false, absorbed},
      {SIGCHLD, 0, false, absorbed},
      {SIGUSR1, 0, false, absorbed},  // stays blocked and pending, and not in top
      {SIGHUP, 0, false, killed},
      {SIGTERM, Sig(SIGTERM), false, killed},
      {SIGINT, Sig(SIGINT), false, absorbed},
      {34, 0, false, killed},
      {SIGTERM, 0, true, status, 128 + SIGTERM},
      {SIGQUIT, 0, true, report},
  };
  const bool namespaces = test::Pid_namespaces_work();
  for (const Case& c : cases) {
    const std::string label = "signal " + std::to_string(c.signal) + (c.ignored ? " ignored" : "") +
                              (c.first_process ? " as pid 1" : "");
    if (c.first_process && !namespaces) continue;
    if (c.signal == SIGSEGV && test::Emulated()) continue;
    Fake_path fake;
    Running run({.env = fake.Env({"FAKE_TOP_ACT=exit:3"}),
                 .blocked = Sig(c.signal),
                 .ignored = c.ignored,
                 .pending = Sig(c.signal),
                 .pid_namespace = c.first_process,
                 .in_child = [] {
                   const rlimit none = {0, 0};
                   setrlimit(RLIMIT_CORE, &none);
                 }});
    const pid_t pid = c.first_process ? 1 : run.pid();
    const Outcome out = run.Finish();
    const test::Record record = test::Read_record(fake.record);
    switch (c.then) {
      case report:
        EXPECT_TRUE(out.Exited(2)) << label << ": " << out.Describe();
        EXPECT_EQ(out.err.rfind("SIG", 0), 0u) << label;
        EXPECT_NE(out.err.find("\npid: " + std::to_string(pid) +
                               "\ndoing: setting up its signal handling\nsent by: pid " +
                               std::to_string(pid) + ", uid "),
                  std::string::npos)
            << label << ": " << out.err;
        EXPECT_FALSE(record.present) << label;
        break;
      case absorbed:
        EXPECT_TRUE(out.Exited(1)) << label << ": " << out.Describe();
        EXPECT_EQ(test::Strip_header(out.err), "exit status 3") << label;
        ASSERT_TRUE(record.present) << label;
        EXPECT_EQ(record.sig.at("SigPnd") | record.sig.at("ShdPnd"), 0u) << label;
        break;
      case killed:
        EXPECT_TRUE(out.Killed_by(c.signal)) << label << ": " << out.Describe();
        EXPECT_EQ(out.err, "") << label;
        EXPECT_FALSE(record.present) << label;
        break;
      case status:
        EXPECT_TRUE(out.Exited(c.status)) << label << ": " << out.Describe();
        EXPECT_EQ(out.err, "") << label;
        EXPECT_FALSE(record.present) << label;
        break;
    }
  }
}

TEST(Signals, InheritedChildIgnoreDoesNotLoseTheChild) {
  Check(SIGUSR2, Sig(SIGCHLD), Sig(SIGCHLD), Expect::absorbed);
  Fake_path fake;
  const Outcome out =
      test::Run({.env = fake.Env({"FAKE_TOP_ACT=exit:7"}), .ignored = Sig(SIGCHLD)});
  EXPECT_EQ(test::Strip_header(out.err), "exit status 7");
}

TEST(Signals, ChildStoppedAndContinuedIsWaitedOut) {
  Fake_path fake;
  Running run({.env = fake.Env({"FAKE_TOP_ACT=stop:3", "FAKE_TOP_READY_FD=3"}), .ready_fd = true});
  const pid_t child = run.Wait_ready();
  ASSERT_GT(child, 0);
  test::Wait_until([child] { return test::Process_state(child) == "T"; });
  // A program that took the stop for an end would report it, not this.
  test::Signal(child, SIGCONT);
  const Outcome out = run.Finish();
  EXPECT_EQ(test::Strip_header(out.err), "exit status 3");
}

TEST(Signals, StormOfAbsorbedSignalsLeavesOneTrueReport) {
  Waiting_run w;
  std::vector<int> storm = {SIGUSR1, SIGUSR2, SIGWINCH, SIGALRM};
  for (int s = 35; s <= 64 && !test::Emulated(); ++s) storm.push_back(s);  // emulated::kOwnSignals
  for (std::size_t i = 0; i < 4000; ++i) test::Signal(w.run->pid(), storm[i % storm.size()]);
  w.Release();
  const Outcome out = w.run->Finish();
  EXPECT_TRUE(out.Exited(1)) << out.Describe();
  EXPECT_EQ(test::Strip_header(out.err), "exit status 3");
}

}  // namespace
