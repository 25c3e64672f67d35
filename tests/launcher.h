// SPDX-License-Identifier: MIT
#pragma once

#include <signal.h>
#include <sys/types.h>

#include <cstdint>
#include <ctime>
#include <functional>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "temp_dir.h"

namespace test {

// Bit for signal n in a 64-bit kernel signal set.
constexpr std::uint64_t Sig(int n) { return std::uint64_t{1} << (n - 1); }

// Signals 1 to 64 of a mask as /proc shows it, in hex, the highest signal
// first: all of it on most architectures, its last 16 digits on MIPS, whose
// masks hold 128 signals.
std::uint64_t Low_signals(const std::string& hex);
// Signals 65 to 128 of such a mask (MIPS's), bit 0 for 65; 0 where it holds
// only 64.
std::uint64_t High_signals(const std::string& hex);

constexpr std::uint64_t Sigs(std::initializer_list<int> signals) {
  std::uint64_t bits = 0;
  for (int n : signals) bits |= Sig(n);
  return bits;
}

// The program's rows by the signals' names, so with the numbers of the
// architecture the tests are built for. 32 to 34 are the kernel's first
// real-time signals, the C libraries' own, on every architecture; the
// absorbed real-time signals run from 35 to the last the set holds.
constexpr int kFirstAbsorbedRealtime = 35;
const std::uint64_t kReported = Sigs({SIGQUIT, SIGILL, SIGTRAP, SIGABRT, SIGBUS, SIGFPE, SIGSEGV,
#ifdef SIGSTKFLT
                                      SIGSTKFLT,
#endif
#ifdef SIGEMT
                                      SIGEMT,
#endif
                                      SIGSYS});
const std::uint64_t kAbsorbedNamed = Sigs({SIGUSR1, SIGUSR2, SIGPIPE, SIGALRM, SIGURG, SIGXCPU,
                                           SIGXFSZ, SIGVTALRM, SIGPROF, SIGWINCH, SIGIO, SIGPWR});
const std::uint64_t kAbsorbedRealtime = ~std::uint64_t{0} << (kFirstAbsorbedRealtime - 1);
const std::uint64_t kOwnRealtime = Sigs({32, 33, 34});
// Never blocked, in the program and in the child.
const std::uint64_t kNeverBlocked =
    kReported | Sigs({SIGHUP, SIGINT, SIGTERM, SIGCHLD, SIGPROF}) | kOwnRealtime;
// Their inherited dispositions kept, in the program and in the child.
const std::uint64_t kKept =
    Sigs({SIGHUP, SIGINT, SIGCONT, SIGTSTP, SIGTTIN, SIGTTOU}) | kOwnRealtime;

enum class Stderr { pipe, closed, dev_full, broken_pipe, full_nonblocking_pipe };

// How build/runtop is started: every part of its starting state is set here,
// so nothing leaks in from the shell that runs the tests.
struct Launch {
  std::vector<std::string> env;
  std::vector<std::string> args;
  std::string cwd;
  std::uint64_t blocked = 0;  // the signal mask it starts with
  std::uint64_t ignored = 0;  // signals it starts with ignored; the rest default
  Stderr err = Stderr::pipe;
  bool ready_fd = false;              // a pipe on descriptor 3 for the stand-in's readiness
  std::uint64_t pending = 0;          // blocked signals it starts with pending, sent by itself
  bool pid_namespace = false;         // as the first process of a new PID namespace
  bool nested_pid_namespace = false;  // that, with its children in a further one
  std::string program;                // defaults to build/runtop
  bool program_is_runtop = false;     // `program` is a copy of it: run it as it would be
  std::function<void()> in_child;     // last adjustments, run just before exec
  // System calls a seccomp filter answers with an error number, as a
  // sandbox's filter does: {number, errno}. Applies to what it starts too.
  std::vector<std::pair<long, int>> refused = {};
};

struct Outcome {
  int status = -1;  // as from waitpid
  std::string err;  // what it wrote on standard error
  bool Exited(int code) const;
  bool Killed_by(int signal) const;
  std::string Describe() const;
};

class Running {
 public:
  explicit Running(const Launch& launch);
  ~Running();
  // The program's pid, as this process sees it (also in a PID namespace).
  pid_t pid() const { return pid_; }
  // The stand-in's pid as this process sees it, once it says it is ready;
  // 0 if it has ended by then, -1 if it never will say so.
  // Waits as long as it takes: a hang is for the test runner's time-out.
  pid_t Wait_ready();
  // Reads standard error to its end and collects the process.
  Outcome Finish();
  // The read end of a full_nonblocking_pipe standard error.
  int err_fd() const { return err_fd_; }

 private:
  pid_t pid_ = -1;
  pid_t relay_ = -1;  // the process that waits for a program in a PID namespace
  int err_fd_ = -1;
  int ready_fd_ = -1;
  bool finished_ = false;
  std::vector<std::pair<pid_t, int>> pidfds_;  // what this launch found, held until it is done
};

Outcome Run(const Launch& launch);

// Whether this process may make PID namespaces: as root, or anyone in a
// user namespace of their own, where such namespaces are allowed.
bool Pid_namespaces_work();

// Stand-ins that a finished runtop left behind for the test process to reap
// (it is their subreaper); a runtop that reaps its own child adds none.
extern int orphans_reaped;

// The stand-in's record, one entry per line, as "key rest".
struct Record {
  std::vector<std::string> args;
  std::vector<std::string> env;
  std::map<int, std::string> fds;  // number -> "target accmode=... nonblock=... cloexec=..."
  std::map<std::string, std::uint64_t> sig;  // "SigBlk" etc.
  long kcmp12 = -2;
  std::string place;  // cwd, process group, session, identity, umask, nice, file limit
  bool present = false;
};
Record Read_record(const std::string& path);

// Paths of the programs under test.
const std::string& Runtop();

// The command the program runs under, from RUNTOP_EMULATOR ("/usr/bin/qemu-arm",
// "/usr/bin/valgrind -q"): empty when it runs natively. An emulator serves no
// ptrace of the program and shows its own state in /proc, so tests that
// need either skip under one.
const std::vector<std::string>& Emulator();
bool Emulated();
#define SKIP_IF_EMULATED(why) \
  if (test::Emulated()) GTEST_SKIP() << "under " << test::Emulator()[0] << ", " << (why)

// What qemu-user, standing in for the kernel, does not reproduce.
namespace emulated {
inline constexpr const char* kChildSignalState =
    "the mask and dispositions a child starts with come from the emulator's own host state";
inline constexpr const char* kEnvironment =
    "the emulator gives the program one entry per name, in an order of its own";
inline constexpr const char* kOwnSignals =
    "the emulator maps real-time signals sent to it onto other numbers, and takes SIGSEGV, "
    "SIGBUS, SIGTRAP and 32 to 34 for its own use";
inline constexpr const char* kProc = "the process's /proc state is the emulator's";
inline constexpr const char* kDescriptors = "the emulator needs descriptors of its own";
inline constexpr const char* kOwnEnding =
    "the emulator ends itself by the program's fatal signal, which the kernel drops for the "
    "first process of a namespace";
inline constexpr const char* kTrace =
    "strace and ptrace would follow the emulator's own calls, not the program's";
inline constexpr const char* kCore = "a core image would be the emulator's";
}  // namespace emulated
const std::string& Fake_top();

// A directory holding a "top" that is the stand-in, plus a record file.
struct Fake_path {
  Temp_dir dir;
  std::string bin = dir / "bin";
  std::string record = dir / "record";
  Fake_path();
  // PATH=bin and FAKE_TOP_RECORD, plus the given entries.
  std::vector<std::string> Env(std::vector<std::string> more = {}) const;
};

// Waits, however long it takes, until `event` holds, checking again every
// so often; the pause only paces the polling and orders nothing.
void Wait_until(const std::function<bool()>& event);

// The number of the system call that pid is blocked in, or -1 when it runs
// or is gone.
long Blocked_in(pid_t pid);

// What pid is blocked in: waiting for its child (the first wait stage), or
// for room on a full non-blocking stream.
bool In_wait_for_child(pid_t pid);
bool In_wait_for_room(pid_t pid);

// Sends `signal` to a process the test found: one it launched, a stand-in
// that said it was ready, or a first child it looked up. Each is held by a
// pidfd taken when it was found, so the signal reaches that process or, if
// it has ended, none: never another that has since been given its pid. A
// pid the tests never found, or of 0 or less (the program ended before
// that moment), fails the test and signals nothing, since kill() would take
// 0 for the test's own process group and -1 for every process it may
// signal, the whole machine as root.
bool Signal(pid_t pid, int signal);

// Whether pid has ended: a zombie, or gone altogether.
bool Ended(pid_t pid);

// The process's state letter from /proc ("S", "T", "Z"...), empty when gone.
std::string Process_state(pid_t pid);

// The children of parent, as this process numbers them, zombies included,
// in the order the kernel keeps them.
std::vector<pid_t> Children_of(pid_t parent);

// The first child of parent, as this process sees it, once it has one; -1
// when the parent ends first.
pid_t First_child(pid_t parent);

// The signals pending for pid, its own and its thread group's.
std::uint64_t Pending_signals(pid_t pid);
// Whether that signal is pending for pid, whatever its number (MIPS's go
// to 127).
bool Signal_pending(pid_t pid, int signal);

// The report line less its time stamp, after checking the stamp's form.
std::string Strip_header(const std::string& line);

// The current second, read so that any clock a C library reads for the
// time stamp lies between Before_run() and After_run(): glibc's time() reads
// the kernel's coarse clock, a tick behind the precise one musl reads.
std::time_t Before_run();
std::time_t After_run();

// Whether `err` is exactly the report line `text`, stamped with some second
// from `before` to `after` in a zone `offset` seconds east of UTC.
bool Stamped_between(const std::string& err, const std::string& text, std::time_t before,
                     std::time_t after, long offset);

}  // namespace test
