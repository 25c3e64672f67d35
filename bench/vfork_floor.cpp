// SPDX-License-Identifier: MIT
// The vfork floor: the least a runner can do to start a known path with its
// streams on /dev/null. Opens /dev/null three times, vforks, places the
// three handles, executes argv[1] as "top", waits, and exits 0 for a clean
// exit 0 and 1 for anything else.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

int main(int argc, char** argv) {
  if (argc < 2) return 1;
  const int fds[3] = {open("/dev/null", O_RDONLY | O_CLOEXEC),
                      open("/dev/null", O_WRONLY | O_CLOEXEC),
                      open("/dev/null", O_WRONLY | O_CLOEXEC)};
  if (fds[0] < 0 || fds[1] < 0 || fds[2] < 0) return 1;
  char top[] = "top";
  char* child_argv[] = {top, nullptr};
  const pid_t pid = vfork();
  if (pid == 0) {
    for (int target = 0; target < 3; ++target) dup2(fds[target], target);
    execve(argv[1], child_argv, environ);
    _exit(127);
  }
  if (pid < 0) return 1;
  for (int fd : fds) close(fd);
  int status;
  if (waitpid(pid, &status, 0) != pid) return 1;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : 1;
}
