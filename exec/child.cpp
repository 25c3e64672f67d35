// SPDX-License-Identifier: MIT
#include "exec/child.h"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "exec/large_buffer.h"
#include "exec/retry.h"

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

// The child runs on this stack and nothing else ever does, so a signal
// handler can tell where it runs from its own frame: the program's pid is
// no mark, since in a further PID namespace the child is pid 1 as well.
// The program's handlers run with the other handled signals blocked, so
// the child nests at most a few signal frames (some 4 kB each here); the
// pages it never reaches are never touched.
alignas(64) RUNTOP_LARGE_BUFFER unsigned char child_stack[64 * 1024];

bool On_child_stack() {
  const auto frame = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
  return frame - reinterpret_cast<std::uintptr_t>(child_stack) < sizeof child_stack;
}

// The child, from its creation to exec. It shares the program's memory and
// writes nothing shared but start_error (and errno, which the caller
// restores). Its mask is the program's, which is already the one top must
// start with; a signal that reaches it here is handed on by the program's
// handlers (Reraise_in_starting_child).
// Left uninstrumented by AddressSanitizer, which cannot follow the switch
// to this stack and would warn at _exit.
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

}  // namespace

Failure Open_null_devices(Null_handles& handles) {
  constexpr std::array<int, 3> kModes = {O_RDONLY, O_WRONLY, O_WRONLY};
  for (std::size_t i = 0; i < kModes.size(); ++i) {
    handles.fd[i] = Retry_interrupted([&] { return open(kNullDevice, kModes[i] | O_CLOEXEC); });
    if (handles.fd[i] < 0) {
      const int error = errno;
      Close_null_devices(handles);
      return {.kind = Failure::Kind::open, .number = error, .path = kNullDevice};
    }
  }
  return {};
}

void Close_null_devices(Null_handles& handles) {
  for (int& fd : handles.fd) {
    if (fd >= 0) close(fd);
    fd = -1;
  }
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
// resets all 64 dispositions in it. This program knows its handlers, which
// exec resets, and its mask, which is already the child's; so the child only
// places the three handles and executes. clone rather than vfork itself, to
// give the child a stack of its own (above).
Failure Start_child(const char* path, char* const* envp, const Null_handles& handles, pid_t& pid) {
  if (envp == nullptr) return {.kind = Failure::Kind::start, .number = ENOMEM, .path = path};
  const int saved_errno = errno;
  char top[] = "top";
  char* const argv[] = {top, nullptr};
  plan = {path, argv, envp, handles.fd.data()};
  start_error = 0;
  const pid_t child = clone(Become_top, child_stack + sizeof child_stack,
                            CLONE_VM | CLONE_VFORK | SIGCHLD, nullptr);
  const int clone_error = errno;

  Failure failure;
  if (child < 0) {
    failure = {.kind = Failure::Kind::start, .number = clone_error, .path = path};
  } else if (start_error != 0) {
    failure = {.kind = Failure::Kind::start, .number = start_error, .path = path};
    Retry_interrupted([&] { return static_cast<int>(waitpid(child, nullptr, 0)); });
  } else {
    pid = child;
  }
  errno = saved_errno;
  return failure;
}

}  // namespace exec
