#include "exec/child.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "exec/retry.h"

namespace exec {
namespace {

constexpr const char* kNullDevice = "/dev/null";

constexpr std::uint64_t Bit(int signal) { return std::uint64_t{1} << (signal - 1); }

// Signals the child starts with at their default action. The rest keep what
// the program inherited: hang-up and interrupt (so an ignore survives), the
// job-control signals, 32 to 34, and kill and stop, which nobody can change.
constexpr std::uint64_t kChildDefaults =
    ~(Bit(SIGHUP) | Bit(SIGINT) | Bit(SIGKILL) | Bit(SIGCONT) | Bit(SIGSTOP) | Bit(SIGTSTP) |
      Bit(SIGTTIN) | Bit(SIGTTOU) | Bit(32) | Bit(33) | Bit(34));

// The C library's spawn ignores 32 and 33 in the child unless they are in the
// default set, and its sigaddset refuses them; so read their inherited state
// from the kernel and set their bits directly when it was the default.
bool Inherited_default(int signal) {
  struct {
    void* handler;
    unsigned long flags;
    void* restorer;
    std::uint64_t mask;
  } old = {};
  if (syscall(SYS_rt_sigaction, signal, nullptr, &old, sizeof old.mask) != 0) return false;
  return old.handler == reinterpret_cast<void*>(SIG_DFL);
}

sigset_t Child_default_set() {
  std::uint64_t bits = kChildDefaults;
  for (int internal : {32, 33}) {
    if (Inherited_default(internal)) bits |= Bit(internal);
  }
  sigset_t set;
  sigemptyset(&set);
  static_assert(sizeof set.__val[0] == sizeof bits);
  set.__val[0] = bits;
  return set;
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

Failure Start_child(const char* path, char* const* envp, const Null_handles& handles, pid_t& pid) {
  if (envp == nullptr) return {.kind = Failure::Kind::start, .number = ENOMEM, .path = path};

  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  int error = posix_spawn_file_actions_init(&actions);
  if (error != 0) return {.kind = Failure::Kind::start, .number = error, .path = path};
  error = posix_spawnattr_init(&attributes);
  // The handles were opened lowest number first and are placed in the order
  // 0, 1, 2, so no placement can overwrite a handle still to be placed. A
  // handle already at its number loses close-on-exec in the placement.
  for (std::size_t target = 0; error == 0 && target < handles.fd.size(); ++target) {
    error =
        posix_spawn_file_actions_adddup2(&actions, handles.fd[target], static_cast<int>(target));
  }
  // The mask is left as the program's own: it is the inherited one with
  // exactly the never-blocked signals already unblocked at start.
  const sigset_t defaults = Child_default_set();
  if (error == 0) error = posix_spawnattr_setsigdefault(&attributes, &defaults);
  if (error == 0) error = posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
  char top[] = "top";
  char* const argv[] = {top, nullptr};
  if (error == 0) error = posix_spawn(&pid, path, &actions, &attributes, argv, envp);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) return {.kind = Failure::Kind::start, .number = error, .path = path};
  return {};
}

Failure Wait_for_child(pid_t pid) {
  // First only learn that it ended, leaving it to be collected, so nothing
  // about the child is lost if the collecting wait is cut short.
  // As the first process of a PID namespace the program also inherits the
  // namespace's orphans: collect each as it ends, by its own pid, so they
  // do not linger as zombies. The child is only ever collected below.
  const bool adopts_orphans = getpid() == 1;
  const idtype_t which = adopts_orphans ? P_ALL : P_PID;
  const id_t id = adopts_orphans ? 0 : static_cast<id_t>(pid);
  for (;;) {
    siginfo_t info = {};
    if (Retry_interrupted([&] { return waitid(which, id, &info, WEXITED | WNOWAIT); }) < 0) {
      return {.kind = Failure::Kind::wait_ended, .number = errno};
    }
    if (info.si_pid == pid) break;
    Retry_interrupted([&] { return static_cast<int>(waitpid(info.si_pid, nullptr, WNOHANG)); });
  }
  int status = 0;
  if (Retry_interrupted([&] { return static_cast<int>(waitpid(pid, &status, 0)); }) < 0) {
    return {.kind = Failure::Kind::collect, .number = errno};
  }
  if (WIFEXITED(status)) {
    if (WEXITSTATUS(status) == 0) return {};
    return {.kind = Failure::Kind::exit_code, .number = WEXITSTATUS(status)};
  }
  return {.kind = Failure::Kind::signal,
          .number = WTERMSIG(status),
          .core_dumped = WCOREDUMP(status) != 0};
}

}  // namespace exec
