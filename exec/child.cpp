// SPDX-License-Identifier: MIT
#include "exec/child.h"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "exec/retry.h"
#include "exec/run_memory.h"

namespace exec {
namespace {

constexpr const char* kNullDevice = "/dev/null";

// Written by the child when it cannot execute top, read once it is gone.
volatile int start_error = 0;

// What the child needs, all made before it is created.
struct Start_plan {
  const char* path;
  char* const* argv;
  char* const* envp;
  const int* handles;  // for 0, 1 and 2
} plan;

// Where the child has handlers (see Start_child), it runs on a stack of its
// own that nothing else ever uses, so a handler can tell where it runs from
// its own frame: the program's pid is no mark, since in a further PID
// namespace the child is pid 1 as well. The program's handlers run with the
// other handled signals blocked, so the child nests few signal frames there.
bool On_child_stack() {
  const auto frame = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
  const auto stack = reinterpret_cast<std::uintptr_t>(run_memory.child_stack);
  return frame - stack < sizeof run_memory.child_stack;
}

// The child, from its creation to exec. It shares the program's memory and
// writes nothing shared but start_error (and errno, which the caller
// restores). Its mask is the program's, which is already the one top must
// start with. Left uninstrumented by AddressSanitizer, which cannot follow
// it onto its stack and would warn at _exit.
[[noreturn, gnu::no_sanitize_address]] int Become_top(void*) {
  // The handles were opened lowest number first and are placed in the order
  // 0, 1, 2, so no placement can overwrite a handle still to be placed. One
  // already at its number only loses close-on-exec.
  for (int target = 0; target < 3; ++target) {
    const int fd = plan.handles[target];
    if ((fd == target ? fcntl(fd, F_SETFD, 0) : dup2(fd, target)) < 0) {
      start_error = errno;
      _exit(127);
    }
  }
  execve(plan.path, plan.argv, plan.envp);
  start_error = errno;
  _exit(127);
}

// The first version of Linux's struct clone_args (<linux/sched.h>, which
// musl's headers do not carry).
struct Clone_args {
  std::uint64_t flags = 0, pidfd = 0, child_tid = 0, parent_tid = 0, exit_signal = 0, stack = 0,
                stack_size = 0, tls = 0;
};
constexpr std::uint64_t kCloneClearSighand = 0x100000000ULL;  // Linux 5.5
constexpr long kSysClone3 = 435;                              // x86-64

// clone3 as vfork, by hand since no C library wraps it so: the child shares
// the program's memory and, with no stack given, runs on the program's
// stack, past this frame's red zone, and goes straight to Become_top; the
// program is held until it has executed top or failed to. Its handlers are
// cleared, so a signal that reaches it meanwhile acts as it would in top.
// Returns the child's pid, or -errno.
[[gnu::noinline, gnu::no_sanitize_address]] long Clone3_top() {
  Clone_args args;
  args.flags = CLONE_VM | CLONE_VFORK | kCloneClearSighand;
  args.exit_signal = SIGCHLD;
  long result;
  asm volatile(
      "syscall\n\t"
      "test %%rax, %%rax\n\t"
      "jnz 1f\n\t"
      "sub $128, %%rsp\n\t"  // the child: past the red zone,
      "and $-16, %%rsp\n\t"  // aligned for a call,
      "call *%[child]\n\t"   // and never back
      "1:"
      : "=a"(result)
      : "0"(kSysClone3), "D"(&args), "S"(sizeof args), [child] "r"(Become_top)
      : "rcx", "r11", "memory");
  return result;
}

// Straight to the kernel: musl's open follows every O_CLOEXEC open with an
// fcntl that sets the flag again, for kernels older than 2.6.23.
int Open_close_on_exec(const char* path, int flags) {
  return static_cast<int>(syscall(SYS_openat, AT_FDCWD, path, flags | O_CLOEXEC));
}

}  // namespace

Failure Open_null_devices(Null_handles& handles) {
  constexpr std::array<int, 3> kModes = {O_RDONLY, O_WRONLY, O_WRONLY};
  for (std::size_t i = 0; i < kModes.size(); ++i) {
    handles.fd[i] = Retry_interrupted([&] { return Open_close_on_exec(kNullDevice, kModes[i]); });
    if (handles.fd[i] < 0) {
      const int error = errno;
      Close_null_devices(handles);
      return {.kind = Failure::Kind::open, .number = error, .path = kNullDevice};
    }
  }
  return {};
}

void Close_null_devices(Null_handles& handles) {
  // Three handles opened in a row are mostly three numbers in a row, which
  // one call closes (Linux 5.9); nothing else can be among them.
  const std::array<int, 3>& fd = handles.fd;
  const bool in_a_row = fd[0] >= 0 && fd[1] == fd[0] + 1 && fd[2] == fd[1] + 1;
  if (!in_a_row || syscall(SYS_close_range, fd[0], fd[2], 0) != 0) {
    for (int handle : fd) {
      if (handle >= 0) close(handle);
    }
  }
  handles.fd = {-1, -1, -1};
}

bool Reraise_in_starting_child(int signal) {
  if (!On_child_stack()) return false;
  const int saved_errno = errno;  // the child may be about to read its own
  struct sigaction action = {};
  action.sa_handler = SIG_DFL;
  sigaction(signal, &action, nullptr);  // the child's own table, not the program's
  // The kernel then judges it as it would for top: a signal at its default
  // action is dropped when the child is the first process of a namespace.
  // Sent by pid, as the C library's raise would aim at the program's thread.
  kill(getpid(), signal);  // taken once this handler returns
  errno = saved_errno;
  return true;
}

// vfork's sharing rather than posix_spawn: the C library's spawn maps a
// stack for the child, faults it in, blocks every signal around it and
// resets all 64 dispositions in it. This program knows its mask, which is
// already the child's, and the kernel clears the child's handlers; so the
// child only places the three handles and executes. Where clone3 or the
// clearing is refused (Linux before 5.5, or a seccomp filter that answers
// ENOSYS or EPERM, as container runtimes' do), clone with a stack of the
// child's own takes its place, and the program's handlers hand on what
// reaches the child (Reraise_in_starting_child).
Failure Start_child(const char* path, char* const* envp, const Null_handles& handles, pid_t& pid) {
  if (envp == nullptr) return {.kind = Failure::Kind::start, .number = ENOMEM, .path = path};
  const int saved_errno = errno;
  char top[] = "top";
  char* const argv[] = {top, nullptr};
  plan = {path, argv, envp, handles.fd.data()};
  start_error = 0;
  long child = Clone3_top();
  if (child == -ENOSYS || child == -EINVAL || child == -EPERM) {
    child = clone(Become_top, run_memory.child_stack + sizeof run_memory.child_stack,
                  CLONE_VM | CLONE_VFORK | SIGCHLD, nullptr);
    if (child < 0) child = -errno;
  }

  Failure failure;
  if (child < 0) {
    failure = {.kind = Failure::Kind::start, .number = static_cast<int>(-child), .path = path};
  } else if (start_error != 0) {
    failure = {.kind = Failure::Kind::start, .number = start_error, .path = path};
    Retry_interrupted(
        [&] { return static_cast<int>(waitpid(static_cast<pid_t>(child), nullptr, 0)); });
  } else {
    pid = static_cast<pid_t>(child);
  }
  errno = saved_errno;
  return failure;
}

}  // namespace exec
