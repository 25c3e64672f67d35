// SPDX-License-Identifier: MIT
// The floor: what running a known path with its streams on /dev/null cannot
// avoid. Opens /dev/null three times, spawns argv[1] as "top", waits, and
// exits 0 for a clean exit 0 and 1 for anything else.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

int main(int argc, char** argv) {
  if (argc < 2) return 1;
  const int in = open("/dev/null", O_RDONLY | O_CLOEXEC);
  const int out = open("/dev/null", O_WRONLY | O_CLOEXEC);
  const int err = open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (in < 0 || out < 0 || err < 0) return 1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in, 0);
  posix_spawn_file_actions_adddup2(&actions, out, 1);
  posix_spawn_file_actions_adddup2(&actions, err, 2);
  char top[] = "top";
  char* child_argv[] = {top, nullptr};
  pid_t pid;
  if (posix_spawn(&pid, argv[1], &actions, nullptr, child_argv, environ) != 0) return 1;
  close(in);
  close(out);
  close(err);
  int status;
  if (waitpid(pid, &status, 0) != pid) return 1;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : 1;
}
