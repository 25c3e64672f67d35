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

#include "arch/arch.h"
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
  int error_pipe;      // where clone3 is refused: the child's end, else -1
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

[[noreturn, gnu::no_sanitize_address]] void Fail_start(int error) {
  start_error = error;
  if (plan.error_pipe >= 0) {
    [[maybe_unused]] const ssize_t n = write(plan.error_pipe, &error, sizeof error);
  }
  _exit(127);
}

// The child, from its creation to exec. It shares the program's memory and
// writes nothing shared but start_error. Its mask is the program's, which
// is already the one top must start with. Its calls are the program's own
// (arch::System_call), so that a core image of it, taken before top runs,
// shows the way from main. dup3 is dup2 where the numbers differ, and is
// there on every architecture. Left uninstrumented by AddressSanitizer,
// which cannot follow it onto its stack and would warn at _exit.
[[noreturn, gnu::no_sanitize_address]] int Become_top(void*) {
  // The handles were opened lowest number first and are placed in the order
  // 0, 1, 2, so no placement can overwrite a handle still to be placed. One
  // already at its number only loses close-on-exec.
  for (int target = 0; target < 3; ++target) {
    const int fd = plan.handles[target];
    const long placed = fd == target ? arch::System_call(SYS_fcntl, fd, F_SETFD, 0)
                                     : arch::System_call(SYS_dup3, fd, target, 0);
    if (placed < 0) Fail_start(static_cast<int>(-placed));
  }
  const long error =
      arch::System_call(SYS_execve, reinterpret_cast<long>(plan.path),
                        reinterpret_cast<long>(plan.argv), reinterpret_cast<long>(plan.envp));
  Fail_start(static_cast<int>(-error));
}

constexpr std::uint64_t kCloneClearSighand = 0x100000000ULL;  // Linux 5.5

// clone3 as vfork, on the program's own stack: the child goes straight to
// Become_top, and the program is held until it has executed top or failed
// to. Its handlers are cleared, so a signal that reaches it meanwhile acts
// as it would in top. Returns the child's pid, or -errno.
long Clone3_top() {
  arch::Clone_args args;
  args.flags = CLONE_VM | CLONE_VFORK | kCloneClearSighand;
  args.exit_signal = SIGCHLD;
  return arch::Clone3_on_callers_stack(&args, sizeof args, Become_top);
}

// clone with a stack of the child's own, for where clone3 or its clearing
// is refused (old kernels, seccomp filters, qemu-user). The child then has
// the program's handlers, which hand on what reaches it
// (Reraise_in_starting_child). An emulator (qemu-user) or valgrind makes
// such a child by fork, sharing no memory, and lets the program run on at
// once; so the outcome of the exec comes back through a close-on-exec pipe
// whatever the child shares: its end closing empty means top is executing,
// an error number in it means the start failed. Returns the child's pid,
// or -errno; `error` is the child's start error, 0 when top is executing.
long Clone_top(int& error) {
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) return -errno;
  plan.error_pipe = report[1];
  long child = clone(Become_top, run_memory.child_stack + sizeof run_memory.child_stack,
                     CLONE_VM | CLONE_VFORK | SIGCHLD, nullptr);
  if (child < 0) child = -errno;
  close(report[1]);
  plan.error_pipe = -1;
  error = 0;
  if (child > 0) {
    int reported = 0;
    const ssize_t n =
        Retry_interrupted([&] { return read(report[0], &reported, sizeof reported); });
    error = n == sizeof reported ? reported : start_error;
  }
  close(report[0]);
  return child;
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
  // The child's own table, not the program's; through the kernel, since the
  // C library refuses MIPS's signal 128.
  const arch::Kernel_sigaction action = {};  // the default action
  arch::System_call(SYS_rt_sigaction, signal, reinterpret_cast<long>(&action), 0,
                    sizeof action.mask);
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
// child's own takes its place.
Failure Start_child(const char* path, char* const* envp, const Null_handles& handles, pid_t& pid) {
  if (envp == nullptr) return {.kind = Failure::Kind::start, .number = ENOMEM, .path = path};
  const int saved_errno = errno;
  char top[] = "top";
  char* const argv[] = {top, nullptr};
  plan = {path, argv, envp, handles.fd.data(), -1};
  start_error = 0;
  int error = 0;
  long child = Clone3_top();
  if (child == -ENOSYS || child == -EINVAL || child == -EPERM) {
    child = Clone_top(error);
  } else if (child > 0) {
    error = start_error;
  }

  Failure failure;
  if (child < 0) {
    failure = {.kind = Failure::Kind::start, .number = static_cast<int>(-child), .path = path};
  } else if (error != 0) {
    failure = {.kind = Failure::Kind::start, .number = error, .path = path};
    Retry_interrupted(
        [&] { return static_cast<int>(waitpid(static_cast<pid_t>(child), nullptr, 0)); });
  } else {
    pid = static_cast<pid_t>(child);
  }
  errno = saved_errno;
  return failure;
}

}  // namespace exec
