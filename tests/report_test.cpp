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
#include <map>
#include <optional>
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

// Hide_proc, then a fresh tmpfs on each of /proc/a and /proc/b (on the
// hidden /proc, so as private as it is), whose first files have the same
// inode number: a fresh tmpfs numbers its files from the same start.
const char* Two_file_systems() {
  if (const char* failed = Hide_proc()) return failed;
  for (const char* dir : {"/proc/a", "/proc/b"}) {
    if (mkdir(dir, 0755) != 0) return "making a directory on the tmpfs hiding /proc";
    if (mount("none", dir, "tmpfs", 0, nullptr) != 0) return "mounting a tmpfs on that tmpfs";
  }
  return nullptr;
}

// Why `set_up` (Hide_proc, Two_file_systems) cannot be made on this
// machine, tried in a child of its own (empty when it can), for a test to
// skip with.
std::string Why_it_fails(const char* (*set_up)()) {
  if (geteuid() != 0) return "it needs root";
  int report[2];
  if (pipe(report) != 0) return "no pipe";
  const pid_t child = fork();
  if (child < 0) return "no child";
  if (child == 0) {
    close(report[0]);
    const char* failed = set_up();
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
    const Outcome out = test::Run({.env = fake.Env({"TZ=" + zone}), .in_child = [cap = limit] {
                                     const rlimit files = {cap, cap};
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

// The events that each watch of the inotify instance `watch` has seen
// since it began or was last asked, by watch descriptor, in order. (The
// kernel merges an event into the one before it only where the two are
// alike: between two opens a close shows, where it is watched too.)
std::map<int, std::vector<std::uint32_t>> Events_since(int watch) {
  std::map<int, std::vector<std::uint32_t>> seen;
  char events[4096];
  for (ssize_t n; (n = read(watch, events, sizeof events)) > 0;) {
    for (ssize_t at = 0; at < n;) {
      const auto* event = reinterpret_cast<const inotify_event*>(events + at);
      seen[event->wd].push_back(event->mask);
      at += static_cast<ssize_t>(sizeof *event + event->len);
    }
  }
  return seen;
}

// How many of `events` have one of the bits of `mask`.
long Count(const std::vector<std::uint32_t>& events, std::uint32_t mask) {
  return std::count_if(events.begin(), events.end(), [mask](std::uint32_t e) { return e & mask; });
}

// Whether anything opened a path that `watch` watches since it began.
bool Opened_since(int watch) {
  for (const auto& [wd, events] : Events_since(watch)) {
    if (Count(events, IN_OPEN) > 0) return true;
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

// One system call of a traced program, at its entry and again at its exit.
struct Call {
  bool exit = false;
  std::uint64_t number = 0;
  std::uint64_t args[6] = {};
  std::int64_t result = 0;  // at the exit
  std::string path;         // what an open or openat names; empty for other calls
  // At the exit of an open for reading (not O_PATH): the file it reached.
  std::optional<std::pair<dev_t, ino_t>> reached;
  bool Is(long call) const { return number == static_cast<std::uint64_t>(call); }
  bool Is_open() const {
#ifdef SYS_open
    if (Is(SYS_open)) return true;
#endif
    return Is(SYS_openat);
  }
  bool Is_open_for_reading() const {
    return Is_open() && (args[Is(SYS_openat) ? 2 : 1] & O_PATH) == 0;
  }
};

// A file's identity, for Call::reached.
std::pair<dev_t, ino_t> File_id(const std::string& path) {
  struct stat st = {};
  stat(path.c_str(), &st);
  return {st.st_dev, st.st_ino};
}

// Whether pid, which asked to be traced before it executed the program, is
// stopped at that exec.
bool Stopped_at_exec(pid_t pid) {
  int status = 0;
  return waitpid(pid, &status, 0) == pid && WIFSTOPPED(status);
}

// Traces pid, stopped at its exec, call by call: `at_call` runs at each
// call's entry and exit until it returns false, or until pid begins to
// exit, and pid then goes on untraced (its end is its parent's to collect).
// The kernel gives each call's number and arguments alike on every
// architecture. False when pid ended while traced.
bool Trace_calls(pid_t pid, const std::function<bool(const Call&)>& at_call) {
  ptrace(PTRACE_SETOPTIONS, pid, nullptr, PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL);
  const std::string mem = "/proc/" + std::to_string(pid) + "/mem";
  Call call;
  long deliver = 0;
  for (;;) {
    ptrace(PTRACE_SYSCALL, pid, nullptr, deliver);
    deliver = 0;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFSTOPPED(status)) return false;
    if (WSTOPSIG(status) != (SIGTRAP | 0x80)) {
      deliver = WSTOPSIG(status);  // a signal for it: hand it on
      continue;
    }
    __ptrace_syscall_info info = {};
    if (ptrace(PTRACE_GET_SYSCALL_INFO, pid, reinterpret_cast<void*>(sizeof info), &info) <= 0) {
      return false;
    }
    if (info.op == PTRACE_SYSCALL_INFO_ENTRY) {
      call = {};
      call.number = info.entry.nr;
      std::copy(std::begin(info.entry.args), std::end(info.entry.args), call.args);
      if (call.Is_open()) {
        char name[4096] = {};
        const int fd = open(mem.c_str(), O_RDONLY | O_CLOEXEC);
        const off_t address = static_cast<off_t>(call.args[call.Is(SYS_openat) ? 1 : 0]);
        if (pread(fd, name, sizeof name - 1, address) > 0) call.path = name;
        close(fd);
      }
    } else if (info.op == PTRACE_SYSCALL_INFO_EXIT) {
      call.exit = true;
      call.result = info.exit.rval;
      if (call.Is_open_for_reading() && call.result >= 0) {
        call.reached =
            File_id("/proc/" + std::to_string(pid) + "/fd/" + std::to_string(call.result));
      }
    } else {
      continue;
    }
    if ((!call.exit && call.Is(SYS_exit_group)) || !at_call(call)) {
      ptrace(PTRACE_DETACH, pid, nullptr, nullptr);
      return true;
    }
  }
}

// For Trace_calls: `at_open(n)` runs at the entry of the nth open (from 1)
// that `wanted` accepts; tracing goes on while it returns true.
std::function<bool(const Call&)> At_opens(std::function<bool(const Call&)> wanted,
                                          std::function<bool(int)> at_open) {
  return [wanted, at_open, n = 0](const Call& call) mutable {
    return call.exit || !call.Is_open() || !wanted(call) || at_open(++n);
  };
}

TEST(Report, WhatReplacesTheZoneFileAfterItsCheckIsReadOnlyOnceCheckedItself) {
  // The zone file passes its check; then, just before the program opens it
  // for reading, something else takes its name: another zone file, a FIFO,
  // or a zone file too large to be one. The program reads the file it
  // checked, through the handle it checked it by, and never opens what came
  // in (a FIFO's writer would see a reader). Where /proc is not mounted,
  // or the handle holds the one descriptor free, it opens the path again:
  // what came in is opened then, but not read; the path is located and
  // checked again, and only a file that passes the checks is read, the
  // other zone file here (as a zone file renamed over the path by an
  // upgrade). A path that changes at every open gives UTC after three tries.
  SKIP_IF_EMULATED(test::emulated::kTrace);
  enum Route { through_proc, one_descriptor_free, without_proc };
  enum Swap { none, zone_file, fifo, oversized, at_every_open };
  constexpr int kTries = 3, kOthers = kTries + 2;
  // Where the path is opened again: the stamp's offset, and how many times
  // the path is opened for reading.
  struct By_path {
    Swap swap;
    long offset;
    int reading_opens;
  };
  constexpr By_path kByPath[] = {{none, 3 * 3600, 1},
                                 {zone_file, 7 * 3600, 2},
                                 {fifo, 0, 1},
                                 {oversized, 0, 1},
                                 {at_every_open, 0, kTries}};
  for (const Route route : {through_proc, one_descriptor_free, without_proc}) {
    // (The routes before it have run by then.)
    if (route != through_proc && !RUNTOP_IS_STATIC) {
      GTEST_SKIP() << "the sanitizers' runtime needs /proc and descriptors of its own";
    }
    if (route == without_proc) {
      const std::string why = Why_it_fails(Hide_proc);
      if (!why.empty()) GTEST_SKIP() << "cannot hide /proc here: " << why;
    }
    for (const By_path& expected : kByPath) {
      const Swap swap = expected.swap;
      Fake_path fake;
      const std::string zone = fake.dir / "zone", pipe = fake.dir / "pipe", big = fake.dir / "big";
      test::Write_file(zone, test::Tiny_zone(3 * 3600, "THR", "THR-3"));
      std::vector<std::string> others;
      for (int i = 0; i < kOthers; ++i) {
        others.push_back(fake.dir / ("other" + std::to_string(i)));
        test::Write_file(others.back(), test::Tiny_zone(7 * 3600, "SVN", "SVN-7"));
      }
      // A zone but for its size, past the largest a zone file may claim.
      test::Write_file(big, test::Tiny_zone(7 * 3600, "SVN", "SVN-7") + std::string(2 << 20, '\n'));
      ASSERT_EQ(mkfifo(pipe.c_str(), 0644), 0);
      const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
      const int pipe_watch = inotify_add_watch(watch, pipe.c_str(), IN_OPEN);
      const int big_watch = inotify_add_watch(watch, big.c_str(), IN_ACCESS);
      ASSERT_GE(pipe_watch, 0);
      ASSERT_GE(big_watch, 0);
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
      // The opens for reading: through /proc, or of the path itself.
      const bool by_path = route != through_proc;
      const auto reading = [&](const Call& call) {
        return call.Is_open_for_reading() &&
               (by_path ? call.path == zone : call.path.rfind("/proc/self/fd/", 0) == 0);
      };
      int reading_opens = 0;
      const auto swap_in = At_opens(reading, [&](int n) {
        reading_opens = n;
        if (swap == none || (n > 1 && (swap != at_every_open || n > kOthers))) return true;
        const std::string& in = swap == fifo        ? pipe
                                : swap == oversized ? big
                                                    : others[static_cast<std::size_t>(n - 1)];
        EXPECT_EQ(rename(in.c_str(), zone.c_str()), 0) << in;
        return true;
      });
      std::map<std::pair<dev_t, ino_t>, int> reached;  // by every open for reading
      const std::pair<dev_t, ino_t> pipe_id = File_id(pipe), big_id = File_id(big);
      ASSERT_TRUE(Stopped_at_exec(run.pid()));
      ASSERT_TRUE(Trace_calls(run.pid(), [&](const Call& call) {
        if (call.reached) ++reached[*call.reached];
        return swap_in(call);
      }));
      const Outcome out = run.Finish();
      const std::time_t after = test::After_run();
      const long offset = by_path ? expected.offset : 3 * 3600;
      const char* text =
          route == one_descriptor_free ? "open /dev/null: too many open files" : "exit status 3";
      EXPECT_TRUE(test::Stamped_between(out.err, text, before, after, offset))
          << "route " << route << ", swap " << swap << ": " << out.err;
      EXPECT_EQ(reading_opens, by_path ? expected.reading_opens : 1)
          << "route " << route << ", swap " << swap;
      // What came in is opened, by the one open that reaches it, if any;
      // nothing shows it read.
      EXPECT_EQ(reached[pipe_id], swap == fifo && by_path ? 1 : 0)
          << "route " << route << ", swap " << swap;
      EXPECT_EQ(reached[big_id], swap == oversized && by_path ? 1 : 0)
          << "route " << route << ", swap " << swap;
      std::map<int, std::vector<std::uint32_t>> seen = Events_since(watch);
      EXPECT_EQ(Count(seen[pipe_watch], IN_OPEN) > 0, swap == fifo && by_path)
          << "route " << route << ", swap " << swap;
      EXPECT_EQ(Count(seen[big_watch], IN_ACCESS), 0)
          << "route " << route << ": the large file was read";
      close(watch);
    }
  }
}

TEST(Report, FileWithTheSameInodeOnAnotherFileSystemIsNeverRead) {
  // Where the path is opened again (no procfs on /proc), that open reaches
  // a file of another file system with the very inode number of the zone
  // file checked: the path's directory, a symbolic link, is turned to a
  // second tmpfs just then, and back before the next open. Only its device
  // tells that file from the one checked: it is opened, but never read, and
  // the path, located again, gives the checked file's zone.
  SKIP_IF_EMULATED(test::emulated::kTrace);
  if (!RUNTOP_IS_STATIC) GTEST_SKIP() << "the sanitizers' runtime needs /proc";
  if (const std::string why = Why_it_fails(Two_file_systems); !why.empty()) {
    GTEST_SKIP() << "cannot mount two tmpfs in a mount namespace of its own here: " << why;
  }
  const std::string zone = "/proc/zones/zone";
  const std::string mine = test::Tiny_zone(3 * 3600, "THR", "THR-3"),
                    other = test::Tiny_zone(7 * 3600, "SVN", "SVN-7");
  Fake_path fake;
  const std::time_t before = test::Before_run();
  test::Running run({.env = fake.Env({"FAKE_TOP_ACT=exit:3", "TZ=" + zone}), .in_child = [&] {
                       if (Two_file_systems() != nullptr) _exit(125);
                       for (const auto& [path, bytes] :
                            {std::pair{"/proc/a/zone", &mine}, std::pair{"/proc/b/zone", &other}}) {
                         const int fd = open(path, O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
                         if (write(fd, bytes->data(), bytes->size()) !=
                             static_cast<ssize_t>(bytes->size())) {
                           _exit(125);
                         }
                         close(fd);
                       }
                       if (symlink("a", "/proc/zones") != 0 || symlink("b", "/proc/to-b") != 0 ||
                           symlink("a", "/proc/to-a") != 0) {
                         _exit(125);
                       }
                       ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
                     }});
  ASSERT_TRUE(Stopped_at_exec(run.pid()));
  // Its mounts, seen through its own root.
  const std::string root = "/proc/" + std::to_string(run.pid()) + "/root/proc/";
  struct stat checked, elsewhere;
  ASSERT_EQ(stat((root + "a/zone").c_str(), &checked), 0);
  ASSERT_EQ(stat((root + "b/zone").c_str(), &elsewhere), 0);
  ASSERT_NE(checked.st_dev, elsewhere.st_dev);
  if (checked.st_ino != elsewhere.st_ino) {
    GTEST_SKIP() << "a fresh tmpfs does not number its first file alike here (inodes "
                 << checked.st_ino << " and " << elsewhere.st_ino << ")";
  }
  const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(inotify_add_watch(watch, (root + "b/zone").c_str(), IN_OPEN | IN_CLOSE | IN_ACCESS), 0);
  int opens = 0;
  ASSERT_TRUE(Trace_calls(
      run.pid(), At_opens([&](const Call& call) { return call.path == zone; },
                          [&](int n) {
                            opens = n;
                            if (n == 1) return true;
                            // The second open is the one by path again,
                            // the third locates the path anew.
                            const char* to = n == 2 ? "to-b" : "to-a";
                            EXPECT_EQ(rename((root + to).c_str(), (root + "zones").c_str()), 0);
                            return n < 3;
                          })));
  const Outcome out = run.Finish();
  const std::time_t after = test::After_run();
  EXPECT_TRUE(test::Stamped_between(out.err, "exit status 3", before, after, 3 * 3600)) << out.err;
  EXPECT_EQ(opens, 3) << "the path was not located again";
  const std::map<int, std::vector<std::uint32_t>> seen = Events_since(watch);
  const std::vector<std::uint32_t> events =
      seen.empty() ? std::vector<std::uint32_t>{} : seen.begin()->second;
  EXPECT_EQ(Count(events, IN_OPEN), 1) << "the other file system's file was not reached once";
  EXPECT_EQ(Count(events, IN_ACCESS), 0) << "the other file system's file was read";
  close(watch);
}

TEST(Report, OnlyProcfsAtProcIsTrustedToReachTheCheckedFile) {
  // A tmpfs on /proc holds a FIFO, or another zone file, under every name
  // that the zone file's location handle could have there. Opening that
  // name would open what the tmpfs holds (a FIFO's writer would see a
  // reader), so the program opens the path again instead, and the stamp
  // is its zone file's own time.
  SKIP_IF_EMULATED(test::emulated::kProc);
  if (!RUNTOP_IS_STATIC) GTEST_SKIP() << "the sanitizers' runtime needs /proc";
  if (const std::string why = Why_it_fails(Hide_proc); !why.empty()) {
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
    ASSERT_TRUE(Stopped_at_exec(run.pid()));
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
  // time. No read asks for more than the program's buffer holds: the
  // largest zone file (1 MiB, as the manual says) and the one byte that
  // shows it grew, also where a file of that size grows by a byte.
  SKIP_IF_EMULATED(test::emulated::kTrace);
  constexpr std::size_t kLargest = 1 << 20, kBuffer = kLargest + 1;
  const std::string tiny = test::Tiny_zone(3 * 3600, "THR", "THR-3");
  struct Case {
    std::size_t size;  // at the check: the zone, then line ends
    std::size_t growth;
    bool at_the_read;  // else at the open for reading
  };
  for (const Case c :
       {Case{tiny.size(), 0, true}, Case{tiny.size(), 4, true}, Case{kLargest, 0, true},
        Case{kLargest, 1, true}, Case{kLargest, 3, true},
        Case{tiny.size(), kLargest + 1 - tiny.size(), false}, Case{tiny.size(), 3 << 20, false}}) {
    Fake_path fake;
    const std::string zone = fake.dir / "zone";
    test::Write_file(zone, tiny + std::string(c.size - tiny.size(), '\n'));
    const std::time_t before = test::Before_run();
    test::Running run({.env = fake.Env({"FAKE_TOP_ACT=exit:3", "TZ=" + zone}),
                       .in_child = [] { ptrace(PTRACE_TRACEME, 0, nullptr, nullptr); }});
    const auto grow = [&] {
      const std::string more(c.growth, '\n');
      const int fd = open(zone.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
      EXPECT_EQ(write(fd, more.data(), more.size()), static_cast<ssize_t>(more.size()));
      close(fd);
    };
    // The reads of the descriptor the open for reading gave, each with how
    // far into the buffer it may reach: what was read before it and what it
    // asks for.
    int fd = -1;
    bool grown = false;
    std::uint64_t read_so_far = 0, furthest = 0;
    ASSERT_TRUE(Stopped_at_exec(run.pid()));
    ASSERT_TRUE(Trace_calls(run.pid(), [&](const Call& call) {
      if (call.Is_open() && call.path.rfind("/proc/self/fd/", 0) == 0 && fd < 0) {
        if (!call.exit && !c.at_the_read && !grown) {
          grow();
          grown = true;
        }
        if (call.exit) fd = static_cast<int>(call.result);
      }
      if (fd < 0 || call.args[0] != static_cast<std::uint64_t>(fd)) return true;
      if (call.Is(SYS_close)) fd = -2;  // no more of it
      // Each read(2) goes on where the one before it left off.
      EXPECT_FALSE(call.Is(SYS_pread64) || call.Is(SYS_readv)) << "read by a call not sized here";
      if (!call.Is(SYS_read)) return true;
      if (call.exit) {
        if (call.result > 0) read_so_far += static_cast<std::uint64_t>(call.result);
        return true;
      }
      if (c.at_the_read && !grown) {
        grow();
        grown = true;
      }
      furthest = std::max(furthest, read_so_far + call.args[2]);
      return true;
    }));
    const Outcome out = run.Finish();
    const std::time_t after = test::After_run();
    EXPECT_TRUE(
        test::Stamped_between(out.err, "exit status 3", before, after, c.growth > 0 ? 0 : 3 * 3600))
        << c.size << " bytes grown by " << c.growth << ": " << out.err;
    EXPECT_LE(furthest, kBuffer) << c.size << " bytes grown by " << c.growth;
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
