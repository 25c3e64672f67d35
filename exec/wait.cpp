// SPDX-License-Identifier: MIT
#include "exec/wait.h"

#include <sys/syscall.h>
#include <sys/wait.h>

#include <cerrno>

#include "arch/arch.h"
#include "exec/progress.h"
#include "exec/retry.h"

namespace exec {
namespace {

// The two waits, made from the program's own code (see arch::System_call):
// a report signal mostly arrives while the program waits here, and a core
// image's backtrace must reach the caller. -1 and errno on failure.
int Checked(long result) {
  if (result >= 0) return static_cast<int>(result);
  errno = static_cast<int>(-result);
  return -1;
}

int Wait_id(idtype_t which, id_t id, siginfo_t& info, int options) {
  return Checked(arch::System_call(SYS_waitid, which, static_cast<long>(id),
                                   reinterpret_cast<long>(&info), options, 0));
}

int Wait_pid(pid_t pid, int* status, int options) {
  return Checked(arch::System_call(SYS_wait4, pid, reinterpret_cast<long>(status), options));
}

}  // namespace

Failure Outcome_of(int status) {
  // An exit leaves the status's low byte 0; an end by a signal puts the
  // signal there, less its eighth bit, which marks a core image. MIPS's
  // signal 128 fills that bit alone (0x80), which the C library's macros
  // read as an exit with code 0 and a core image, and which waitid, the
  // first stage, gives as CLD_EXITED with status 0 (its si_code and
  // si_status cannot tell it): only this status shows it. Its default
  // action writes no core image.
  constexpr int kCore_flag = 0x80;
  if ((status & 0xff) == kCore_flag) return {.kind = Failure::Kind::signal, .number = kCore_flag};
  if (WIFEXITED(status)) {
    if (WEXITSTATUS(status) == 0) return {};
    return {.kind = Failure::Kind::exit_code, .number = WEXITSTATUS(status)};
  }
  return {.kind = Failure::Kind::signal,
          .number = WTERMSIG(status),
          .core_dumped = WCOREDUMP(status) != 0};
}

Failure Wait_for_child(pid_t pid) {
  // First only learn that it ended, leaving it to be collected, so nothing
  // about the child is lost if the collecting wait is cut short.
  // As the first process of a PID namespace the program also inherits the
  // namespace's orphans: collect each as it ends, by its own pid, so they
  // do not linger as zombies. The child is only ever collected below.
  const bool adopts_orphans = progress.self == 1;
  const idtype_t which = adopts_orphans ? P_ALL : P_PID;
  const id_t id = adopts_orphans ? 0 : static_cast<id_t>(pid);
  bool waited = true;
  for (;;) {
    siginfo_t info = {};
    if (Retry_interrupted([&] { return Wait_id(which, id, info, WEXITED | WNOWAIT); }) < 0) {
      // A system (or a sandbox's filter) without this wait: collect at once.
      if (errno == ENOSYS) {
        waited = false;
        break;
      }
      return {.kind = Failure::Kind::wait_ended, .number = errno};
    }
    if (info.si_pid == pid) break;
    Retry_interrupted([&] { return Wait_pid(info.si_pid, nullptr, WNOHANG); });
  }
  // Without the first stage, the first process collects whatever child
  // ends, orphans included, until the child's own pid comes back.
  const pid_t collected = adopts_orphans && !waited ? -1 : pid;
  int status = 0;
  pid_t got;
  do {
    got = Retry_interrupted([&] { return Wait_pid(collected, &status, 0); });
  } while (got > 0 && got != pid);
  if (got < 0) return {.kind = Failure::Kind::collect, .number = errno};
  return Outcome_of(status);
}

}  // namespace exec
