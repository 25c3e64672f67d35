// SPDX-License-Identifier: MIT
// Starting the child, called directly: the caller's own state survives it.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <cerrno>

#include "exec/child.h"

extern char** environ;

namespace {

sigset_t Mask() {
  sigset_t mask;
  sigprocmask(SIG_SETMASK, nullptr, &mask);
  return mask;
}

TEST(StartChild, LeavesTheCallersMaskAndErrnoAlone) {
  sigset_t chosen;
  sigemptyset(&chosen);
  sigaddset(&chosen, SIGUSR2);
  sigaddset(&chosen, SIGWINCH);
  const sigset_t before = Mask();
  sigprocmask(SIG_SETMASK, &chosen, nullptr);
  for (const char* path : {"/bin/true", "/nonexistent/top"}) {
    exec::Null_handles handles;
    ASSERT_FALSE(exec::Open_null_devices(handles));
    errno = 4242;
    pid_t pid = 0;
    const exec::Failure failure = exec::Start_child(path, environ, handles, pid);
    const int errno_after = errno;
    const sigset_t mask_after = Mask();
    exec::Close_null_devices(handles);
    EXPECT_EQ(errno_after, 4242) << path;
    for (int signal = 1; signal < 32; ++signal) {
      EXPECT_EQ(sigismember(&mask_after, signal), sigismember(&chosen, signal)) << signal;
    }
    if (failure) {
      EXPECT_EQ(failure.number, ENOENT) << path;
      EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1) << "the failed child was not collected";
    } else {
      int status = 0;
      ASSERT_EQ(waitpid(pid, &status, 0), pid) << path;
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << path;
    }
  }
  sigprocmask(SIG_SETMASK, &before, nullptr);
}

}  // namespace
