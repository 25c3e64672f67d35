// SPDX-License-Identifier: MIT
#include "exec/write_all.h"

#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "arch/arch.h"

namespace exec {

void End_by_signal(int signal) {
  struct sigaction action = {};
  action.sa_handler = SIG_DFL;
  sigaction(signal, &action, nullptr);
  raise(signal);  // stays pending if blocked, until the unblock below
  // Unblocked from the program's own code, where the signal then takes
  // effect: a core image's backtrace steps from there to the caller.
  const arch::Kernel_sigset only = arch::Kernel_sigset_of(signal);
  arch::System_call(SYS_rt_sigprocmask, SIG_UNBLOCK, reinterpret_cast<long>(&only), 0, sizeof only);
  // Still here: the process is the first of a PID namespace, for which the
  // kernel drops a signal left at its default action. End with the status a
  // shell gives an ending by that signal.
  _exit(128 + signal);
}

void Write_all(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = write(fd, text.data(), text.size());
    if (n > 0) {
      text.remove_prefix(static_cast<std::size_t>(n));
      continue;
    }
    if (n == 0) return;  // no progress and no error: give up rather than spin
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      pollfd ready = {fd, POLLOUT, 0};
      if (poll(&ready, 1, -1) >= 0 || errno == EINTR) continue;
      return;
    }
    if (errno == EPIPE) End_by_signal(SIGPIPE);
    return;
  }
}

}  // namespace exec
