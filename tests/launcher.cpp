// SPDX-License-Identifier: MIT
#include "launcher.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>

namespace test {
namespace {

[[noreturn]] void Fail(const std::string& what) {
  throw std::runtime_error(what + ": " + std::strerror(errno));
}

[[noreturn]] void Child_failed(const char* call) {
  const std::string what =
      std::string("test launcher: ") + call + ": " + std::strerror(errno) + "\n";
  (void)!write(2, what.data(), what.size());
  _exit(126);
}

// The kernel's own signal set and action, written out here apart from the
// program's: MIPS's set has 128 bits and its action puts 32-bit flags
// first; riscv64's, loong64's and MIPS's actions have no restorer.
#if defined(__mips__)
constexpr std::size_t kKernel_set_bits = 128;
struct Kernel_action {
  unsigned int flags;
  void* handler;
  unsigned long mask[kKernel_set_bits / (8 * sizeof(unsigned long))];
};
#else
constexpr std::size_t kKernel_set_bits = 64;
struct Kernel_action {
  void* handler;
  unsigned long flags;
#if !defined(__riscv) && !defined(__loongarch__)
  void* restorer;
#endif
  unsigned long mask[kKernel_set_bits / (8 * sizeof(unsigned long))];
};
#endif

// Sets every signal's disposition and the mask straight through the kernel,
// since the C library refuses to touch 32 and 33; the signals past 64
// (MIPS's) are left to their defaults. Runs in a forked child, so a
// failure ends it rather than throwing.
void Set_signal_state(std::uint64_t ignored, std::uint64_t blocked) {
  constexpr std::size_t kWord_bits = 8 * sizeof(unsigned long);
  Kernel_action action = {};
  for (int n = 1; n <= static_cast<int>(kKernel_set_bits); ++n) {
    if (n == SIGKILL || n == SIGSTOP) continue;
    const bool ignore = n <= 64 && (ignored & Sig(n)) != 0;
    action.handler = reinterpret_cast<void*>(ignore ? SIG_IGN : SIG_DFL);
    if (syscall(SYS_rt_sigaction, n, &action, nullptr, sizeof action.mask) != 0)
      Child_failed("rt_sigaction");
  }
  unsigned long mask[kKernel_set_bits / kWord_bits] = {};
  for (std::size_t i = 0; i < 64 / kWord_bits; ++i)
    mask[i] = static_cast<unsigned long>(blocked >> (i * kWord_bits));
  if (syscall(SYS_rt_sigprocmask, SIG_SETMASK, mask, nullptr, sizeof mask) != 0)
    Child_failed("rt_sigprocmask");
}

// Writes text to a file of /proc/self; false when it cannot.
bool Write_self(const char* name, const std::string& text) {
  const int fd = open((std::string("/proc/self/") + name).c_str(), O_WRONLY | O_CLOEXEC);
  const bool written =
      fd >= 0 && write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  if (fd >= 0) close(fd);
  return written;
}

// Makes a new PID namespace for this process's next child. Root makes it
// directly; anyone else inside a user namespace of their own, where they
// keep their uid and gid (as unshare -r does, but without becoming root
// there), so that what the tests see of identities is unchanged.
bool Unshare_pid_namespace() {
  if (geteuid() != 0) {
    const std::string uid = std::to_string(geteuid()), gid = std::to_string(getegid());
    if (unshare(CLONE_NEWUSER) != 0 || !Write_self("uid_map", uid + " " + uid + " 1") ||
        !Write_self("setgroups", "deny") || !Write_self("gid_map", gid + " " + gid + " 1")) {
      return false;
    }
  }
  return unshare(CLONE_NEWPID) == 0;
}

// Makes the rest of this launch the first process of a new PID namespace:
// the caller stays outside to wait for it and ends as it ended.
void Enter_pid_namespace() {
  if (!Unshare_pid_namespace()) _exit(124);
  const pid_t inner = fork();
  if (inner < 0) _exit(124);
  if (inner == 0) return;
  int status = 0;
  while (waitpid(inner, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status)) _exit(WEXITSTATUS(status));
  Set_signal_state(0, 0);
  kill(getpid(), WTERMSIG(status));
  _exit(125);
}

// Answers each listed system call with its error number, as a sandbox's
// seccomp filter would, and lets every other call through.
void Refuse(const std::vector<std::pair<long, int>>& refused) {
  if (refused.empty()) return;
  std::vector<sock_filter> program = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr))};
  for (const auto& [number, error] : refused) {
    program.push_back(
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<std::uint32_t>(number), 0, 1));
    program.push_back(
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | static_cast<std::uint32_t>(error)));
  }
  program.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
  const sock_fprog filter = {static_cast<unsigned short>(program.size()), program.data()};
  if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
      prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter) != 0) {
    _exit(124);
  }
}

std::vector<char*> C_strings(std::vector<std::string>& strings) {
  std::vector<char*> out;
  for (std::string& s : strings) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

// The processes the tests found, by pid, each with a pidfd on it taken as
// it was found; a later process found under the same pid replaces it.
std::map<pid_t, int>& Found() {
  static std::map<pid_t, int> found;
  return found;
}

// Returns the pidfd, -1 when the process is gone already.
int Remember(pid_t pid) {
  if (pid <= 0) return -1;
  const int fd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  if (fd < 0) return -1;
  const auto [at, added] = Found().try_emplace(pid, fd);
  if (!added) {
    close(at->second);
    at->second = fd;
  }
  return fd;
}

// The fields of /proc/PID/stat after the command name, which may hold
// spaces and parentheses: everything after the last ") ".
std::string Stat_after_name(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(stat, line);
  const std::size_t end = line.rfind(") ");
  return end == std::string::npos ? std::string() : line.substr(end + 2);
}

pid_t Parent_of(pid_t pid) {
  std::istringstream fields(Stat_after_name(pid));
  std::string state;
  pid_t parent = -1;
  fields >> state >> parent;
  return parent;
}

// The pid of `pid` in its own innermost PID namespace (NSpid's last).
pid_t Innermost_pid(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("NSpid:", 0) == 0)
      return std::atoi(line.substr(line.find_last_of(" \t")).c_str());
  }
  return -1;
}

// Forgets pid, unless a later process found under it holds the entry now.
void Forget(pid_t pid, int fd) {
  const auto found = Found().find(pid);
  if (found != Found().end() && found->second == fd) {
    close(fd);
    Found().erase(found);
  }
}

// Holds a pidfd on `child` and returns it, if `child` is still a child of
// `parent` once the pidfd is held (so that no reused pid was taken); else -1.
pid_t Remember_child(pid_t parent, pid_t child) {
  const int fd = Remember(child);
  if (fd < 0) return -1;
  if (Parent_of(child) == parent) return child;
  Forget(child, fd);
  return -1;
}

// The relays of the Runnings not yet finished: children of this process
// that only their own Running collects.
std::set<pid_t>& Live_relays() {
  static std::set<pid_t> relays;
  return relays;
}

// This process's children, by pid, as the kernel lists them.
std::vector<pid_t> Children() {
  std::vector<pid_t> children;
  std::ifstream list("/proc/self/task/" + std::to_string(gettid()) + "/children");
  for (pid_t pid; list >> pid;) children.push_back(pid);
  return children;
}

}  // namespace

bool Outcome::Exited(int code) const { return WIFEXITED(status) && WEXITSTATUS(status) == code; }

bool Outcome::Killed_by(int signal) const {
  return WIFSIGNALED(status) && WTERMSIG(status) == signal;
}

std::string Outcome::Describe() const {
  std::ostringstream out;
  if (WIFEXITED(status)) {
    out << "exited " << WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    out << "killed by " << WTERMSIG(status);
  } else {
    out << "status " << status;
  }
  out << ", stderr [" << err << "]";
  return out.str();
}

Running::Running(const Launch& launch) {
  // Stand-ins orphaned by a killed runtop come back to us to be reaped.
  prctl(PR_SET_CHILD_SUBREAPER, 1);
  int err_pipe[2] = {-1, -1};
  int ready_pipe[2] = {-1, -1};
  const bool piped = launch.err == Stderr::pipe || launch.err == Stderr::broken_pipe ||
                     launch.err == Stderr::full_nonblocking_pipe;
  if (piped && pipe2(err_pipe, O_CLOEXEC) != 0) Fail("pipe");
  // Broken before the program starts: with the read end open anywhere until
  // then, a fast program would write its report into a pipe with a reader.
  if (launch.err == Stderr::broken_pipe) {
    close(err_pipe[0]);
    err_pipe[0] = -1;
  }
  if (launch.ready_fd && pipe2(ready_pipe, O_CLOEXEC) != 0) Fail("pipe");
  if (launch.err == Stderr::full_nonblocking_pipe) {
    fcntl(err_pipe[1], F_SETFL, O_NONBLOCK);
    const std::string block(4096, 'x');
    while (write(err_pipe[1], block.data(), block.size()) > 0) {
    }
    while (write(err_pipe[1], "x", 1) > 0) {
    }
  }

  std::vector<std::string> args = launch.args;
  std::vector<std::string> env = launch.env;
  std::string program = launch.program.empty() ? Runtop() : launch.program;
  if (!Emulator().empty() && (launch.program.empty() || launch.program_is_runtop)) {
    args.insert(args.begin(), program);
    args.insert(args.begin(), Emulator().begin() + 1, Emulator().end());
    program = Emulator().front();
  }
  args.insert(args.begin(), "runtop");
  std::vector<char*> argv = C_strings(args);
  std::vector<char*> envp = C_strings(env);

  pid_ = fork();
  if (pid_ < 0) Fail("fork");
  if (pid_ == 0) {
    Set_signal_state(launch.ignored, launch.blocked);
    const int null_fd = open("/dev/null", O_RDWR);
    dup2(null_fd, 0);
    dup2(null_fd, 1);
    switch (launch.err) {
      case Stderr::closed:
        close(2);
        break;
      case Stderr::dev_full:
        dup2(open("/dev/full", O_WRONLY), 2);
        break;
      default:
        dup2(err_pipe[1], 2);
    }
    if (launch.ready_fd) dup2(ready_pipe[1], 3);
    // Nothing of the test process reaches the program but what is set here.
    close_range(launch.ready_fd ? 4 : 3, ~0U, 0);
    if (!launch.cwd.empty() && chdir(launch.cwd.c_str()) != 0) _exit(126);
    if (launch.in_child) launch.in_child();
    if (launch.pid_namespace || launch.nested_pid_namespace) Enter_pid_namespace();
    // Its children then start a namespace of their own, as under a runtime
    // that unshares one more and executes the program without a fork.
    if (launch.nested_pid_namespace && unshare(CLONE_NEWPID) != 0) _exit(124);
    for (int n = 1; n <= 64; ++n) {
      if (launch.pending & Sig(n)) kill(getpid(), n);
    }
    Refuse(launch.refused);
    execve(program.c_str(), argv.data(), envp.data());
    _exit(127);
  }
  relay_ = pid_;
  pidfds_.push_back({relay_, Remember(relay_)});
  Live_relays().insert(relay_);
  if (launch.pid_namespace || launch.nested_pid_namespace) {
    // The program is the relay's only child; learn its pid out here.
    const pid_t inner = First_child(relay_);
    pid_ = inner > 0 ? inner : relay_;
    // Held from First_child, unless it was gone before a pidfd was taken.
    const auto found = Found().find(inner);
    if (found != Found().end()) pidfds_.push_back(*found);
  }
  if (piped) {
    close(err_pipe[1]);
    err_fd_ = err_pipe[0];
  }
  if (launch.ready_fd) {
    close(ready_pipe[1]);
    ready_fd_ = ready_pipe[0];
  }
}

Running::~Running() {
  // A test that gave up early must not leave the program running.
  if (!finished_) {
    Signal(pid_, SIGKILL);
    Signal(relay_, SIGKILL);
    Finish();
  }
  if (err_fd_ >= 0) close(err_fd_);
  if (ready_fd_ >= 0) close(ready_fd_);
  for (const auto& [pid, fd] : pidfds_) Forget(pid, fd);
  // Reap any stand-in left to us, each by its pid, leaving alone the relays
  // of other Runnings still under way: theirs to collect.
  for (const pid_t child : Children()) {
    if (Live_relays().count(child) == 0 && waitpid(child, nullptr, WNOHANG) == child) {
      ++orphans_reaped;
    }
  }
}

pid_t Running::Wait_ready() {
  std::string line;
  while (line.find('\n') == std::string::npos) {
    char buf[64];
    const ssize_t n = read(ready_fd_, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return -1;
    line.append(buf, static_cast<std::size_t>(n));
  }
  // The stand-in says its pid as its own namespace numbers it, which is
  // not this one's where the program was given a PID namespace: it is the
  // program's child that has that pid innermost. A child is listed from
  // its start, so when none has it, the stand-in has ended already (as
  // one that ends the namespace's first process at once does).
  const pid_t reported = std::atoi(line.c_str());
  for (const pid_t candidate : Children_of(pid_)) {
    if (Innermost_pid(candidate) != reported) continue;
    const pid_t child = Remember_child(pid_, candidate);
    // Checked again with the pidfd held, so that it is no reused pid.
    if (child > 0 && Innermost_pid(child) == reported) {
      pidfds_.push_back({child, Found()[child]});
      return child;
    }
  }
  return 0;
}

Outcome Running::Finish() {
  Outcome outcome;
  finished_ = true;
  while (err_fd_ >= 0) {
    char buf[4096];
    const ssize_t n = read(err_fd_, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    outcome.err.append(buf, static_cast<std::size_t>(n));
  }
  while (waitpid(relay_, &outcome.status, 0) < 0 && errno == EINTR) {
  }
  Live_relays().erase(relay_);
  return outcome;
}

void Wait_until(const std::function<bool()>& event) {
  while (!event()) usleep(200);
}

long Blocked_in(pid_t pid) {
  std::ifstream syscall("/proc/" + std::to_string(pid) + "/syscall");
  long number = -1;
  return syscall >> number ? number : -1;
}

bool In_wait_for_child(pid_t pid) { return Blocked_in(pid) == SYS_waitid; }

bool In_wait_for_room(pid_t pid) {
  const long call = Blocked_in(pid);
#ifdef SYS_poll
  if (call == SYS_poll) return true;
#endif
  return call == SYS_ppoll;
}

bool Signal(pid_t pid, int signal) {
  if (pid <= 0) {
    ADD_FAILURE() << "no process to send signal " << signal << " to (pid " << pid << ")";
    return false;
  }
  const auto found = Found().find(pid);
  if (found == Found().end()) {
    ADD_FAILURE() << "pid " << pid << " is no process the tests found: signal " << signal
                  << " is not sent";
    return false;
  }
  return syscall(SYS_pidfd_send_signal, found->second, signal, nullptr, 0) == 0;
}

bool Ended(pid_t pid) {
  const std::string state = Process_state(pid);
  return state == "Z" || state.empty();
}

std::vector<pid_t> Children_of(pid_t parent) {
  std::ifstream list("/proc/" + std::to_string(parent) + "/task/" + std::to_string(parent) +
                     "/children");
  std::vector<pid_t> children;
  for (pid_t child; list >> child;) children.push_back(child);
  return children;
}

pid_t First_child(pid_t parent) {
  pid_t child = -1;
  Wait_until([&] {
    const std::vector<pid_t> children = Children_of(parent);
    if (!children.empty()) child = Remember_child(parent, children.front());
    return child > 0 || Ended(parent);
  });
  return child;
}

std::string Process_state(pid_t pid) {
  std::istringstream fields(Stat_after_name(pid));
  std::string state;
  fields >> state;
  return state;
}

namespace {
std::string Hex_digits(const std::string& hex) {
  return hex.substr(0, hex.find_first_not_of("0123456789abcdefABCDEF"));
}

// The pending sets' lines of pid's status, as /proc writes them.
std::vector<std::string> Pending_sets(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::vector<std::string> sets;
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("SigPnd:", 0) == 0 || line.rfind("ShdPnd:", 0) == 0)
      sets.push_back(line.substr(line.find_first_not_of(" \t", 7)));
  }
  return sets;
}
}  // namespace

std::uint64_t Low_signals(const std::string& hex) {
  std::string digits = Hex_digits(hex);
  if (digits.size() > 16) digits = digits.substr(digits.size() - 16);
  return std::stoull(digits, nullptr, 16);
}

std::uint64_t High_signals(const std::string& hex) {
  const std::string digits = Hex_digits(hex);
  if (digits.size() <= 16) return 0;
  return Low_signals(digits.substr(0, digits.size() - 16));
}

std::uint64_t Pending_signals(pid_t pid) {
  std::uint64_t pending = 0;
  for (const std::string& set : Pending_sets(pid)) pending |= Low_signals(set);
  return pending;
}

bool Signal_pending(pid_t pid, int signal) {
  const bool low = signal <= 64;
  for (const std::string& set : Pending_sets(pid)) {
    if ((low ? Low_signals(set) : High_signals(set)) & Sig(low ? signal : signal - 64)) return true;
  }
  return false;
}

bool Pid_namespaces_work() {
  const pid_t probe = fork();
  if (probe == 0) _exit(Unshare_pid_namespace() ? 0 : 1);
  int status = 0;
  return probe > 0 && waitpid(probe, &status, 0) == probe && WIFEXITED(status) &&
         WEXITSTATUS(status) == 0;
}

int orphans_reaped = 0;

Outcome Run(const Launch& launch) { return Running(launch).Finish(); }

Record Read_record(const std::string& path) {
  Record record;
  std::ifstream in(path);
  record.present = in.good();
  std::string line;
  while (std::getline(in, line)) {
    const std::size_t space = line.find_first_of(" \t");
    const std::string key = line.substr(0, space);
    const std::string rest = space == std::string::npos ? "" : line.substr(space + 1);
    if (key == "arg") {
      record.args.push_back(rest);
    } else if (key == "env") {
      record.env.push_back(rest);
    } else if (key == "fd") {
      const std::size_t gap = rest.find(' ');
      record.fds[std::stoi(rest.substr(0, gap))] = rest.substr(gap + 1);
    } else if (key == "place") {
      record.place = rest;
    } else if (key == "kcmp12") {
      record.kcmp12 = std::stol(rest);
    } else if (key.size() > 4 && key.back() == ':') {
      record.sig[key.substr(0, key.size() - 1)] = Low_signals(rest);
    }
  }
  return record;
}

const std::string& Runtop() {
  // Another build of the program may stand in, as CI's glibc build does.
  static const std::string path = std::getenv("RUNTOP_UNDER_TEST") != nullptr
                                      ? std::getenv("RUNTOP_UNDER_TEST")
                                      : RUNTOP_BINARY;
  return path;
}

const std::vector<std::string>& Emulator() {
  static const std::vector<std::string> words = [] {
    std::vector<std::string> out;
    std::istringstream command(
        std::getenv("RUNTOP_EMULATOR") != nullptr ? std::getenv("RUNTOP_EMULATOR") : "");
    for (std::string word; command >> word;) out.push_back(word);
    return out;
  }();
  return words;
}

bool Emulated() { return !Emulator().empty(); }

const std::string& Fake_top() {
  static const std::string path = FAKE_TOP_BINARY;
  return path;
}

Fake_path::Fake_path() {
  mkdir(bin.c_str(), 0755);
  Make_symlink(Fake_top(), bin + "/top");
}

std::vector<std::string> Fake_path::Env(std::vector<std::string> more) const {
  std::vector<std::string> env = {"PATH=" + bin, "FAKE_TOP_RECORD=" + record};
  env.insert(env.end(), more.begin(), more.end());
  return env;
}

std::string Strip_header(const std::string& line) {
  // "YYYY/MM/DD HH:MM:SS " (the year may be wider), the text, one line end.
  const std::string bad = "<not one report line: " + line + ">";
  const std::size_t year_end = line.find('/');
  if (year_end == std::string::npos || year_end < 4) return bad;
  const std::string shape = std::string(year_end, 'd') + "/dd/dd dd:dd:dd ";
  if (line.size() < shape.size() + 1 || line.back() != '\n') return bad;
  for (std::size_t i = 0; i < shape.size(); ++i) {
    const bool digit = line[i] >= '0' && line[i] <= '9';
    if (shape[i] == 'd' ? !digit : line[i] != shape[i]) return bad;
  }
  const std::string text = line.substr(shape.size(), line.size() - shape.size() - 1);
  if (text.find('\n') != std::string::npos) return bad;
  return text;
}

std::time_t Before_run() {
  timespec coarse;
  clock_gettime(CLOCK_REALTIME_COARSE, &coarse);
  return coarse.tv_sec;
}

std::time_t After_run() {
  timespec precise;
  clock_gettime(CLOCK_REALTIME, &precise);
  return precise.tv_sec;
}

bool Stamped_between(const std::string& err, const std::string& text, std::time_t before,
                     std::time_t after, long offset) {
  for (std::time_t t = before; t <= after; ++t) {
    const std::time_t local = t + offset;
    std::tm tm;
    gmtime_r(&local, &tm);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y/%m/%d %H:%M:%S ", &tm);
    if (err == stamp + text + "\n") return true;
  }
  return false;
}

}  // namespace test
