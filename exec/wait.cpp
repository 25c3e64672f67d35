// SPDX-License-Identifier: MIT
#include "exec/wait.h"

#include <sys/wait.h>

#include <cerrno>

#include "exec/progress.h"
#include "exec/retry.h"

namespace exec {
namespace {

Failure Outcome_of(int status) {
  if (WIFEXITED(status)) {
    if (WEXITSTATUS(status) == 0) return {};
    return {.kind = Failure::Kind::exit_code, .number = WEXITSTATUS(status)};
  }
  return {.kind = Failure::Kind::signal,
          .number = WTERMSIG(status),
          .core_dumped = WCOREDUMP(status) != 0};
}

}  // namespace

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
    if (Retry_interrupted([&] { return waitid(which, id, &info, WEXITED | WNOWAIT); }) < 0) {
      // A system (or a sandbox's filter) without this wait: collect at once.
      if (errno == ENOSYS) {
        waited = false;
        break;
      }
      return {.kind = Failure::Kind::wait_ended, .number = errno};
    }
    if (info.si_pid == pid) break;
    Retry_interrupted([&] { return static_cast<int>(waitpid(info.si_pid, nullptr, WNOHANG)); });
  }
  // Without the first stage, the first process collects whatever child
  // ends, orphans included, until the child's own pid comes back.
  const pid_t collected = adopts_orphans && !waited ? -1 : pid;
  int status = 0;
  pid_t got;
  do {
    got = Retry_interrupted([&] { return waitpid(collected, &status, 0); });
  } while (got > 0 && got != pid);
  if (got < 0) return {.kind = Failure::Kind::collect, .number = errno};
  return Outcome_of(status);
}

}  // namespace exec
