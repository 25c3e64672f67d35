// SPDX-License-Identifier: MIT
// The fatal report under hostile conditions: odd standard errors, a low
// descriptor limit, odd zone settings; a terminal interrupt; the real top.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sched.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <sys/user.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <thread>

#include "launcher.h"

namespace {

using test::Fake_path;
using test::Outcome;
using test::Sig;
using test::Stderr;
using test::Strip_header;

// Hides /proc behind an empty tmpfs, in a mount namespace of the caller's
// own whose mounts there are private, so that nothing of it reaches the
// machine's. The mount made private is the one that holds /proc: in a
// chroot / is often no mount point, while /proc is. Returns the step that
// failed, or nullptr.
const char* Hide_proc() {
  if (unshare(CLONE_NEWNS) != 0) return "unshare(CLONE_NEWNS)";
  if (mount(nullptr, "/proc", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 &&
      mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
    return "making the mount that holds /proc private (neither /proc nor / is a mount point)";
  }
  if (mount("none", "/proc", "tmpfs", 0, nullptr) != 0) return "mounting a tmpfs on /proc";
  return nullptr;
}

// Why /proc cannot be hidden on this machine, tried in a child of its own
// (nullptr when it can), for a test to skip with.
std::string Why_proc_cannot_be_hidden() {
  if (geteuid() != 0) return "hiding /proc needs root";
  int report[2];
  if (pipe(report) != 0) return "no pipe";
  const pid_t child = fork();
  if (child < 0) return "no child";
  if (child == 0) {
    close(report[0]);
    const char* failed = Hide_proc();
    if (failed != nullptr) {
      const char* cause = strerror(errno);
      const std::string why = std::string(failed) + ": " + cause;
      if (write(report[1], why.data(), why.size()) < 0) _exit(2);
    }
    _exit(failed == nullptr ? 0 : 1);
  }
  close(report[1]);
  std::string why;
  char buffer[256];
  for (ssize_t n; (n = read(report[0], buffer, sizeof buffer)) > 0;) why.append(buffer, size_t(n));
  close(report[0]);
  int status = 0;
  waitpid(child, &status, 0);
  return why;
}

TEST(Report, BrokenPipeEndsBySigpipeEvenIgnoredOrBlocked) {
  for (std::uint64_t ignored : {std::uint64_t{0}, Sig(SIGPIPE)}) {
    for (std::uint64_t blocked : {std::uint64_t{0}, Sig(SIGPIPE)}) {
      Fake_path fake;
      const Outcome out = test::Run({.env = fake.Env({"FAKE_TOP_ACT=exit:3"}),
                                     .blocked = blocked,
                                     .ignored = ignored,
                                     .err = Stderr::broken_pipe});
      EXPECT_TRUE(out.Killed_by(SIGPIPE)) << ignored << "/" << blocked << ": " << out.Describe();
    }
  }
}

TEST(Report, UnwritableStandardErrorStillExitsOne) {
  for (Stderr err : {Stderr::closed, Stderr::dev_full}) {
    Fake_path fake;
    const Outcome out = test::Run({.env = fake.Env({"FAKE_TOP_ACT=exit:3"}), .err = err});
    EXPECT_TRUE(out.Exited(1)) << out.Describe();
  }
}

TEST(Report, FullNonBlockingStandardErrorWaitsAndDelivers) {
  Fake_path fake;
  test::Running run(
      {.env = fake.Env({"FAKE_TOP_ACT=exit:3"}), .err = Stderr::full_nonblocking_pipe});
  // It must get as far as waiting for room, and keep waiting through an
  // absorbed signal that interrupts that wait.
  const pid_t pid = run.pid();
  test::Wait_until([pid] { return test::In_wait_for_room(pid); });
  test::Signal(pid, SIGUSR1);
  test::Wait_until([pid] { return (test::Pending_signals(pid) & Sig(SIGUSR1)) == 0; });
  test::Wait_until([pid] { return test::In_wait_for_room(pid) || test::Ended(pid); });
  const Outcome out = run.Finish();  // drains the filler; the line follows it
  const std::size_t start = out.err.find_first_not_of('x');
  ASSERT_NE(start, std::string::npos) << "no report after the filler";
  EXPECT_EQ(Strip_header(out.err.substr(start)), "exit status 3");
  EXPECT_TRUE(out.Exited(1)) << out.Describe();
}

TEST(Report, EachNullDeviceOpenCanFailAndOneFreeDescriptorStillReadsTheZone) {
  SKIP_IF_EMULATED(test::emulated::kDescriptors);
  // 0, 1 and 2 are open; a limit of 3, 4 or 5 fails the first, second or
  // third open, and no child may start. What did open is closed before the
  // report, which then has no descriptor free, one or two. One is enough
  // for the zone's local time, though the file's location handle takes it.
  if (!RUNTOP_IS_STATIC) GTEST_SKIP() << "a dynamic loader needs descriptors of its own";
  for (const auto& [limit, offset] :
       {std::pair<rlim_t, long>{3, 0}, {4, 3 * 3600}, {5, 3 * 3600}}) {
    Fake_path fake;
    const std::string zone = fake.dir / "zone";
    test::Write_file(zone, test::Tiny_zone(3 * 3600, "THR", "THR-3"));
    const std::time_t before = test::Before_run();
    const Outcome out = test::Run({.env = fake.Env({"TZ=" + zone}), .in_child = [limit] {
                                     const rlimit files = {limit, limit};
                                     setrlimit(RLIMIT_NOFILE, &files);
                                   }});
    const std::time_t after = test::After_run();
    EXPECT_TRUE(out.Exited(1)) << out.Describe();
    EXPECT_TRUE(test::Stamped_between(out.err, "open /dev/null: too many open files", before, after,
                                      offset))
        << "limit " << limit << ": " << out.err;
    EXPECT_FALSE(test::Read_record(fake.record).present) << limit;
  }
}

// Whether anything opened `path` since `watch` began watching it.
bool Opened_since(int watch) {
  char events[4096];
  const ssize_t n = read(watch, events, sizeof events);
  for (ssize_t at = 0; at < n;) {
    const auto* event = reinterpret_cast<const inotify_event*>(events + at);
    if ((event->mask & IN_OPEN) != 0) return true;
    at += static_cast<ssize_t>(sizeof *event + event->len);
  }
  return false;
}

TEST(Report, HostileZoneSettingsGiveUtc) {
  Fake_path fake;
  const std::string d = fake.dir.path();
  mkfifo((d + "/fifo").c_str(), 0644);
  mkdir((d + "/dir").c_str(), 0755);
  test::Write_file(d + "/truncated", test::Tiny_zone(12300, "ODD", "ODD-3:25").substr(0, 30));
  test::Write_file(d + "/huge",
                   test::Tiny_zone(12300, "ODD", "ODD-3:25") + std::string(2 << 20, '\n'));
  test::Make_symlink(d + "/loop", d + "/loop");
  // A FIFO named by TZ is never opened: its writer would be woken.
  const int fifo_watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(inotify_add_watch(fifo_watch, (d + "/fifo").c_str(), IN_OPEN), 0);
  // Standard input holds a valid zone: reading it would show in the stamp
  // and leave the pipe empty.
  const std::string zone = test::Tiny_zone(12300, "ODD", "ODD-3:25");
  for (const std::string& tz : {d + "/fifo", std::string("/dev/zero"), std::string("/dev/stdin"),
                                std::string(":/dev/stdin"), d + "/dir", d + "/truncated",
                                d + "/huge", d + "/loop", std::string("XYZ-7"), std::string(":")}) {
    int in[2];
    ASSERT_EQ(pipe2(in, O_CLOEXEC), 0);
    ASSERT_EQ(write(in[1], zone.data(), zone.size()), static_cast<ssize_t>(zone.size()));
    const std::time_t before = test::Before_run();
    const Outcome out = test::Run({.env = fake.Env({"FAKE_TOP_ACT=exit:3", "TZ=" + tz}),
                                   .in_child = [&] { dup2(in[0], 0); }});
    const std::time_t after = test::After_run();
    EXPECT_TRUE(test::Stamped_between(out.err, "exit status 3", before, after, 0))
        << "TZ=" << tz << ": " << out.err;
    close(in[1]);
    char left[8192];
    EXPECT_EQ(read(in[0], left, sizeof left), static_cast<ssize_t>(zone.size()))
        << "stdin was read";
    close(in[0]);
  }
  EXPECT_FALSE(Opened_since(fifo_watch)) << "the FIFO was opened";
  close(fifo_watch);
}

// The path argument of the open or openat call that pid, stopped at its
// entry, is making; 0 for any other call. Read from the general registers
// as the kernel lays them out for a debugger (NT_PRSTATUS), by the index
// of the word that holds the call's number and of those holding its first
// two arguments on each architecture.
struct Call_registers {
  int number, first, second;
};
constexpr Call_registers kCallRegisters =
#if defined(__x86_64__)
    {15, 14, 13};  // orig_rax, rdi, rsi
#elif defined(__i386__)
    {11, 0, 1};  // orig_eax, ebx, ecx
#elif defined(__aarch64__)
    {8, 0, 1};  // x8, x0, x1
#elif defined(__arm__)
    {7, 0, 1};  // r7, r0, r1
#elif defined(__mips64)
    {2, 4, 5};  // v0 (the number, at entry), a0, a1
#elif defined(__powerpc64__)
    {0, 3, 4};  // r0, r3, r4
#elif defined(__riscv) && __riscv_xlen == 64
    {17, 10, 11};  // a7, a0, a1: after the pc, x1 to x31 in order
#elif defined(__s390x__)
    {4, 26, 5};  // r2 (the number, at entry), orig_gpr2, r3: after the PSW's two words
#else
#error "no register layout for this architecture"
#endif
unsigned long Call_number(pid_t pid, unsigned long (&regs)[64]) {
  iovec io = {regs, sizeof regs};
  if (ptrace(PTRACE_GETREGSET, pid, reinterpret_cast<void*>(1 /* NT_PRSTATUS */), &io) != 0)
    return ~0UL;
  return regs[kCallRegisters.number];
}

unsigned long long Open_path_argument(pid_t pid) {
  unsigned long regs[64] = {};
  const unsigned long number = Call_number(pid, regs);
#ifdef SYS_open
  if (number == SYS_open) return regs[kCallRegisters.first];
#endif
  if (number == SYS_openat) return regs[kCallRegisters.second];
  return 0;
}

// Traces pid, which asked to be traced before it executed the program,
// until it is about to make the `which`th open of a path that `wanted`
// accepts (or, with `then_read`, the first read after it); runs `hook`
// there and lets it go on untraced. False when it ended first.
bool Hold_at_open(pid_t pid, const std::function<bool(const std::string&)>& wanted, int which,
                  const std::function<void()>& hook, bool then_read = false) {
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFSTOPPED(status)) return false;  // at its exec
  ptrace(PTRACE_SETOPTIONS, pid, nullptr, PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL);
  const std::string mem = "/proc/" + std::to_string(pid) + "/mem";
  bool entering = true;
  long deliver = 0;
  for (;;) {
    ptrace(PTRACE_SYSCALL, pid, nullptr, deliver);
    deliver = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFSTOPPED(status)) return false;
    if (WSTOPSIG(status) != (SIGTRAP | 0x80)) {
      deliver = WSTOPSIG(status);  // a signal for it: hand it on
      continue;
    }
    entering = !entering;
    if (entering) continue;  // that was an exit; the next stop enters a call
    if (which == 0) {        // the open was made: now its read
      unsigned long regs[64] = {};
      if (Call_number(pid, regs) != SYS_read) continue;
      hook();
      ptrace(PTRACE_DETACH, pid, nullptr, nullptr);
      return true;
    }
    const unsigned long long address = Open_path_argument(pid);
    if (address == 0) continue;
    char name[4096] = {};
    const int fd = open(mem.c_str(), O_RDONLY | O_CLOEXEC);
    const ssize_t n = pread(fd, name, sizeof name - 1, static_cast<off_t>(address));
    close(fd);
    if (n > 0 && wanted(name) && --which == 0 && !then_read) {
      hook();
      ptrace(PTRACE_DETACH, pid, nullptr, nullptr);
      return true;
    }
  }
}

TEST(Report, ZoneFileChangedAfterItsCheckNeitherOpensNorReadsAnother) {
  // The zone file passes its check; then, just before the program opens it
  // for reading, another zone file or a FIFO takes its name. The program
  // reads the file it checked, through the handle it checked it by, and
  // never opens what came in (a FIFO's writer would see a reader). Where
  // /proc is not mounted, or the handle holds the one descriptor free, it
  // opens the path again: the FIFO is opened then, but neither it nor the
  // other zone file is read, and the stamp is UTC.
  SKIP_IF_EMULATED(test::emulated::kTrace);
  enum Route { through_proc, one_descriptor_free, without_proc };
  enum Swap { none, zone_file, fifo };
  for (const Route route : {through_proc, one_descriptor_free, without_proc}) {
    // (The routes before it have run by then.)
    if (route != through_proc && !RUNTOP_IS_STATIC) {
      GTEST_SKIP() << "the sanitizers' runtime needs /proc and descriptors of its own";
    }
    if (route == without_proc) {
      const std::string why = Why_proc_cannot_be_hidden();
      if (!why.empty()) GTEST_SKIP() << "cannot hide /proc here: " << why;
    }
    for (const Swap swap : {none, zone_file, fifo}) {
      Fake_path fake;
      const std::string zone = fake.dir / "zone", other = fake.dir / "other",
                        pipe = fake.dir / "pipe";
      test::Write_file(zone, test::Tiny_zone(3 * 3600, "THR", "THR-3"));
      test::Write_file(other, test::Tiny_zone(7 * 3600, "SVN", "SVN-7"));
      ASSERT_EQ(mkfifo(pipe.c_str(), 0644), 0);
      const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
      ASSERT_GE(inotify_add_watch(watch, pipe.c_str(), IN_OPEN), 0);
      const std::time_t before = test::Before_run();
      // With a limit of 4 the second null device fails, and the first's
      // handle is closed again for the report.
      test::Running run({.env = fake.Env({"FAKE_TOP_ACT=exit:3", "TZ=" + zone}), .in_child = [&] {
                           if (route == without_proc && Hide_proc() != nullptr) _exit(125);
                           if (route == one_descriptor_free) {
                             const rlimit files = {4, 4};
                             setrlimit(RLIMIT_NOFILE, &files);
                           }
                           ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
                         }});
      // The open for reading: through /proc, or the path's second open.
      const bool by_path = route != through_proc;
      const auto reading_open = [&](const std::string& name) {
        return by_path ? name == zone : name.rfind("/proc/self/fd/", 0) == 0;
      };
      ASSERT_TRUE(Hold_at_open(run.pid(), reading_open, by_path ? 2 : 1, [&] {
        if (swap != none) {
          ASSERT_EQ(rename((swap == fifo ? pipe : other).c_str(), zone.c_str()), 0);
        }
      }));
      const Outcome out = run.Finish();
      const std::time_t after = test::After_run();
      const long offset = swap == none || !by_path ? 3 * 3600 : 0;
      const char* text =
          route == one_descriptor_free ? "open /dev/null: too many open files" : "exit status 3";
      EXPECT_TRUE(test::Stamped_between(out.err, text, before, after, offset))
          << "route " << route << ", swap " << swap << ": " << out.err;
      EXPECT_EQ(Opened_since(watch), swap == fifo && by_path)
          << "route " << route << ", swap " << swap;
      close(watch);
    }
  }
}

TEST(Report, OnlyProcfsAtProcIsTrustedToReachTheCheckedFile) {
  // A tmpfs on /proc holds a FIFO, or another zone file, under every name
  // that the zone file's location handle could have there. Opening that
  // name would open what the tmpfs holds (a FIFO's writer would see a
  // reader), so the program opens the path again instead, and the stamp
  // is its zone file's own time.
  SKIP_IF_EMULATED(test::emulated::kProc);
  if (!RUNTOP_IS_STATIC) GTEST_SKIP() << "the sanitizers' runtime needs /proc";
  if (const std::string why = Why_proc_cannot_be_hidden(); !why.empty()) {
    GTEST_SKIP() << "cannot hide /proc here: " << why;
  }
  enum Planted { fifo, zone_file };
  constexpr int kFirst = 3, kLast = 9;
  const std::string other = test::Tiny_zone(7 * 3600, "SVN", "SVN-7");
  for (const Planted planted : {fifo, zone_file}) {
    Fake_path fake;
    const std::string zone = fake.dir / "zone";
    test::Write_file(zone, test::Tiny_zone(3 * 3600, "THR", "THR-3"));
    std::vector<std::string> names;
    for (int n = kFirst; n <= kLast; ++n) names.push_back("/proc/self/fd/" + std::to_string(n));
    const std::time_t before = test::Before_run();
    test::Running run({.env = fake.Env({"FAKE_TOP_ACT=exit:3", "TZ=" + zone}), .in_child = [&] {
                         if (Hide_proc() != nullptr || mkdir("/proc/self", 0755) != 0 ||
                             mkdir("/proc/self/fd", 0755) != 0) {
                           _exit(125);
                         }
                         for (const std::string& name : names) {
                           if (planted == fifo) {
                             if (mkfifo(name.c_str(), 0644) != 0) _exit(125);
                             continue;
                           }
                           const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
                           if (write(fd, other.data(), other.size()) !=
                               static_cast<ssize_t>(other.size())) {
                             _exit(125);
                           }
                           close(fd);
                         }
                         ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
                       }});
    // Stopped at its exec: watch what it planted, through its own root.
    int status = 0;
    ASSERT_EQ(waitpid(run.pid(), &status, 0), run.pid());
    ASSERT_TRUE(WIFSTOPPED(status)) << "status " << status;
    const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    for (const std::string& name : names) {
      const std::string seen = "/proc/" + std::to_string(run.pid()) + "/root" + name;
      ASSERT_GE(inotify_add_watch(watch, seen.c_str(), IN_OPEN), 0) << seen;
    }
    ptrace(PTRACE_DETACH, run.pid(), nullptr, nullptr);
    const Outcome out = run.Finish();
    const std::time_t after = test::After_run();
    EXPECT_TRUE(test::Stamped_between(out.err, "exit status 3", before, after, 3 * 3600))
        << "planted " << planted << ": " << out.err;
    EXPECT_FALSE(Opened_since(watch)) << "planted " << planted;
    close(watch);
  }
}

TEST(Report, ZoneFileThatGrowsWhileReadIsRefused) {
  // The file grows after its check: between the status the read is sized
  // by and the read itself, or, past the largest zone file there is, just
  // before it is opened for reading (where only the opened file's own
  // status can size the read). What the program read is no longer that
  // file, and the stamp is UTC. Untouched, the same file gives its zone's
  // time.
  SKIP_IF_EMULATED(test::emulated::kTrace);
  struct Case {
    std::size_t growth;
    bool at_the_read;  // else at the open for reading
  };
  for (const Case c : {Case{0, true}, Case{4, true}, Case{3 << 20, false}}) {
    Fake_path fake;
    const std::string zone = fake.dir / "zone";
    test::Write_file(zone, test::Tiny_zone(3 * 3600, "THR", "THR-3"));
    const std::time_t before = test::Before_run();
    test::Running run({.env = fake.Env({"FAKE_TOP_ACT=exit:3", "TZ=" + zone}),
                       .in_child = [] { ptrace(PTRACE_TRACEME, 0, nullptr, nullptr); }});
    const auto reading_open = [](const std::string& name) {
      return name.rfind("/proc/self/fd/", 0) == 0;
    };
    ASSERT_TRUE(Hold_at_open(
        run.pid(), reading_open, 1,
        [&] {
          if (c.growth > 0) {
            const std::string more(c.growth, '\n');
            const int fd = open(zone.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
            ASSERT_EQ(write(fd, more.data(), more.size()), static_cast<ssize_t>(more.size()));
            close(fd);
          }
        },
        c.at_the_read));
    const Outcome out = run.Finish();
    const std::time_t after = test::After_run();
    EXPECT_TRUE(
        test::Stamped_between(out.err, "exit status 3", before, after, c.growth > 0 ? 0 : 3 * 3600))
        << "grown by " << c.growth << ": " << out.err;
  }
}

TEST(Report, ZoneFileCutShortWhileReadNeverCrashes) {
  // Another process rewrites and cuts the file short over and over while
  // the runs read it: each run still writes its one line, stamped in the
  // zone's offset or, where what it read made no zone, in UTC.
  Fake_path fake;
  const std::string zone = fake.dir / "zone";
  const std::string contents = test::Large_zone(60000, 12300, "ODD-3:25");
  test::Write_file(zone, contents);
  std::atomic<bool> stop = false;
  std::thread writer([&] {
    while (!stop) {
      const int fd = open(zone.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
      if (fd < 0) continue;
      for (std::size_t at = 0; at < contents.size(); at += 65536) {
        if (write(fd, contents.data() + at, std::min<std::size_t>(65536, contents.size() - at)) <
            0) {
          break;
        }
      }
      if (ftruncate(fd, static_cast<off_t>(contents.size() / 3)) != 0) break;
      close(fd);
    }
  });
  for (int run = 0; run < 150; ++run) {
    const std::time_t before = test::Before_run();
    const Outcome out = test::Run({.env = fake.Env({"FAKE_TOP_ACT=exit:3", "TZ=" + zone})});
    const std::time_t after = test::After_run();
    ASSERT_TRUE(out.Exited(1)) << "run " << run << ": " << out.Describe();
    EXPECT_TRUE(test::Stamped_between(out.err, "exit status 3", before, after, 12300) ||
                test::Stamped_between(out.err, "exit status 3", before, after, 0))
        << out.err;
  }
  stop = true;
  writer.join();
}

TEST(Report, TerminalInterruptEndsProgramAndChild) {
  int master = -1, slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  fcntl(master, F_SETFD, FD_CLOEXEC);
  const std::string slave_name = ttyname(slave);
  close(slave);
  Fake_path fake;
  test::Running run({.env = fake.Env({"FAKE_TOP_ACT=wait:0", "FAKE_TOP_READY_FD=3"}),
                     .ready_fd = true,
                     .in_child = [&slave_name] {
                       // A session of its own with the terminal as controlling
                       // terminal: the program's group is its foreground.
                       setsid();
                       const int tty = open(slave_name.c_str(), O_RDWR);
                       ioctl(tty, TIOCSCTTY, 0);
                       dup2(tty, 0);
                       close(tty);
                     }});
  const pid_t child = run.Wait_ready();
  ASSERT_GT(child, 0);
  termios mode;
  tcgetattr(master, &mode);
  ASSERT_TRUE(mode.c_lflag & ISIG);
  const char interrupt = static_cast<char>(mode.c_cc[VINTR]);
  ASSERT_EQ(write(master, &interrupt, 1), 1);
  const Outcome out = run.Finish();
  EXPECT_TRUE(out.Killed_by(SIGINT)) << out.Describe();
  EXPECT_EQ(out.err, "");
  // The terminal signals the whole group before either can finish dying, so
  // by now the child has the interrupt pending or has acted on it.
  const std::string state = test::Process_state(child);
  EXPECT_TRUE(state == "Z" || state == "X" || (test::Pending_signals(child) & Sig(SIGINT)) != 0)
      << "the child did not get the interrupt (state " << state << ")";
  test::Signal(child, SIGKILL);
  waitpid(child, nullptr, 0);  // it came to us as an orphan
  close(master);
}

TEST(Report, RealTopMatchesRunningItDirectly) {
  // The system's top, run directly the same way: streams on /dev/null.
  const char* path_dirs = "/usr/bin:/bin";
  std::string top;
  for (const char* dir : {"/usr/bin/top", "/bin/top"}) {
    if (access(dir, X_OK) == 0 && top.empty()) top = dir;
  }
  if (top.empty()) GTEST_SKIP() << "no top on this machine";
  const std::vector<std::string> env = {std::string("PATH=") + path_dirs, "TERM=dumb"};
  const Outcome direct = test::Run({.env = env, .program = top, .in_child = [] {
                                      dup2(1, 2);  // /dev/null
                                    }});
  const Outcome via = test::Run({.env = env});
  ASSERT_TRUE(WIFEXITED(direct.status) || WIFSIGNALED(direct.status));
  if (direct.Exited(0)) {
    EXPECT_TRUE(via.Exited(0)) << via.Describe();
    EXPECT_EQ(via.err, "");
  } else if (WIFEXITED(direct.status)) {
    EXPECT_TRUE(via.Exited(1)) << via.Describe();
    EXPECT_EQ(Strip_header(via.err), "exit status " + std::to_string(WEXITSTATUS(direct.status)));
  } else {
    EXPECT_TRUE(via.Exited(1)) << via.Describe();
    EXPECT_EQ(Strip_header(via.err).rfind("signal: ", 0), 0u) << via.err;
  }
}

}  // namespace
