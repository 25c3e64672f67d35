// SPDX-License-Identifier: MIT
// Starting the child, called directly: the caller's own state survives it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>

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

// clone3 refused as a container's seccomp filter refuses it, so the start
// falls back to clone, whose report pipe then finds no descriptor free: the
// start fails with that error, and the caller's errno is as it was. In a
// child of the test's own, which the filter and the limit stay with.
TEST(StartChild, AFailedFallbackStartLeavesErrnoAlone) {
  const pid_t tester = fork();
  ASSERT_GE(tester, 0);
  if (tester == 0) {
    sock_filter program[] = {BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
                             BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_clone3, 0, 1),
                             BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | ENOSYS),
                             BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW)};
    const sock_fprog filter = {sizeof program / sizeof program[0], program};
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
        prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter) != 0) {
      _exit(10);
    }
    exec::Null_handles handles;
    if (exec::Open_null_devices(handles)) _exit(11);
    // Every descriptor up to the limit taken.
    const rlimit files = {64, 64};
    if (setrlimit(RLIMIT_NOFILE, &files) != 0) _exit(12);
    while (open("/dev/null", O_RDONLY | O_CLOEXEC) >= 0) {
    }
    errno = 4242;
    pid_t pid = 0;
    const exec::Failure failure = exec::Start_child("/bin/true", environ, handles, pid);
    const int errno_after = errno;
    if (!failure) _exit(13);
    if (failure.number != EMFILE) _exit(14);
    _exit(errno_after == 4242 ? 0 : 15);
  }
  int status = 0;
  ASSERT_EQ(waitpid(tester, &status, 0), tester);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 10) {
    GTEST_SKIP() << "no seccomp filter can be set here (qemu-user sets none for its guest)";
  }
  // 13: started all the same; 14: another error; 15: errno changed.
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
