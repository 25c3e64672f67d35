// SPDX-License-Identifier: MIT
// Times commands run in alternation, each as a fresh process:
//   timer ROUNDS WARMUP @@ CMD ARGS... @@ CMD ARGS...
// prints "command round nanoseconds status" for every measured run, in order.
// The commands' streams are /dev/null; the environment is the timer's own.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

extern char** environ;

int main(int argc, char** argv) {
  if (argc < 5) return 2;
  const int rounds = std::atoi(argv[1]);
  const int warmup = std::atoi(argv[2]);
  std::vector<std::vector<char*>> commands;
  for (int i = 3; i < argc; ++i) {
    if (std::strcmp(argv[i], "@@") == 0) {
      commands.emplace_back();
    } else if (!commands.empty()) {
      commands.back().push_back(argv[i]);
    }
  }
  for (auto& c : commands) c.push_back(nullptr);
  const int null_fd = open("/dev/null", O_RDWR | O_CLOEXEC);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  for (int fd = 0; fd < 3; ++fd) posix_spawn_file_actions_adddup2(&actions, null_fd, fd);
  for (int round = -warmup; round < rounds; ++round) {
    for (std::size_t c = 0; c < commands.size(); ++c) {
      timespec start, end;
      clock_gettime(CLOCK_MONOTONIC, &start);
      pid_t pid;
      if (posix_spawn(&pid, commands[c][0], &actions, nullptr, commands[c].data(), environ) != 0) {
        return 3;
      }
      int status = 0;
      waitpid(pid, &status, 0);
      clock_gettime(CLOCK_MONOTONIC, &end);
      if (round >= 0) {
        const long long ns =
            (end.tv_sec - start.tv_sec) * 1000000000LL + (end.tv_nsec - start.tv_nsec);
        std::printf("%zu %d %lld %d\n", c, round, ns, status);
      }
    }
  }
  return 0;
}
