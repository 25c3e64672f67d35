// SPDX-License-Identifier: MIT
// The required-calls floor: the system calls the program's job demands and
// nothing else, each made straight to the kernel (the C library adds calls
// of its own around some: musl's sigaction and open do). The 53
// dispositions of its signal table, one unblock, one status read of
// argv[1], three opens of /dev/null, vfork with three handle placements and
// execve, three closes, and the two wait stages. Exits 0 for a clean exit 0
// and 1 for anything else.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <initializer_list>

extern char** environ;

namespace {

extern "C" void Floor_restore_rt();
// Where the kernel returns to from a handler: straight into rt_sigreturn.
asm(R"(
  .text
  .type Floor_restore_rt, @function
Floor_restore_rt:
  mov $15, %eax
  syscall
)");

void Absorb(int) {}
void Report(int) { _exit(2); }

struct Kernel_sigaction {
  void (*handler)(int);
  unsigned long flags;
  void (*restorer)();
  unsigned long long mask;
};

void Set(int signal, void (*handler)(int), unsigned long flags) {
  const Kernel_sigaction action = {handler, flags | 0x04000000 /* SA_RESTORER */, Floor_restore_rt,
                                   0};
  syscall(SYS_rt_sigaction, signal, &action, nullptr, sizeof action.mask);
}

long Open(const char* path, int flags) {
  return syscall(SYS_openat, AT_FDCWD, path, flags | O_CLOEXEC);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 1;
  Set(SIGTERM, SIG_DFL, 0);
  for (int s : {SIGQUIT, SIGILL, SIGTRAP, SIGABRT, SIGBUS, SIGFPE, SIGSEGV, SIGSTKFLT, SIGSYS})
    Set(s, Report, 0);
  for (int s : {SIGUSR1, SIGUSR2, SIGPIPE, SIGALRM, SIGURG, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF,
                SIGWINCH, SIGIO, SIGPWR})
    Set(s, Absorb, SA_RESTART);
  for (int s = 35; s <= 64; ++s) Set(s, Absorb, SA_RESTART);
  Set(SIGCHLD, SIG_DFL, 0);
  unsigned long long unblock = 0;
  for (int s : {1, 2, 3, 4, 5, 6, 7, 8, 11, 15, 16, 17, 27, 31, 32, 33, 34})
    unblock |= 1ULL << (s - 1);
  syscall(SYS_rt_sigprocmask, SIG_UNBLOCK, &unblock, nullptr, sizeof unblock);

  struct stat st;
  if (syscall(SYS_stat, argv[1], &st) != 0) return 1;
  const long fds[3] = {Open("/dev/null", O_RDONLY), Open("/dev/null", O_WRONLY),
                       Open("/dev/null", O_WRONLY)};
  if (fds[0] < 0 || fds[1] < 0 || fds[2] < 0) return 1;
  char top[] = "top";
  char* child_argv[] = {top, nullptr};
  const pid_t pid = vfork();
  if (pid == 0) {
    for (int target = 0; target < 3; ++target) syscall(SYS_dup2, fds[target], target);
    syscall(SYS_execve, argv[1], child_argv, environ);
    _exit(127);
  }
  if (pid < 0) return 1;
  for (long fd : fds) syscall(SYS_close, fd);
  siginfo_t info;
  if (syscall(SYS_waitid, P_PID, pid, &info, WEXITED | WNOWAIT, nullptr) != 0) return 1;
  int status;
  if (syscall(SYS_wait4, pid, &status, 0, nullptr) != pid) return 1;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : 1;
}
