// SPDX-License-Identifier: MIT
// A stand-in for top. Its own streams are /dev/null, so it writes what it was
// given (argv, environment, descriptors, signal state) to the file named by
// FAKE_TOP_RECORD, then does what FAKE_TOP_ACT says:
//   exit:N   exit with code N (the default is exit:0)
//   kill:N   die by signal N
//   core     abort with a core image (written in the current directory)
//   wait:N   report readiness, wait for SIGUSR1, then exit with code N
//   stop:N   report readiness, stop itself, and once continued exit with N
//   parent:S report readiness, send signal S to its parent, then as wait:3
//   orphan:N leave an orphan that ends at once, wait until it is collected
//            (no longer there at all), then exit with N
//   orphan-race:N  leave an orphan that ends at once, and exit with N the
//            moment it has (so that both end together)
//   orphan-first:ACT  report readiness, wait for SIGUSR1, leave an orphan
//            that ends at once, wait for SIGUSR1 again, then do ACT
// Readiness is its pid and a newline, written to descriptor FAKE_TOP_READY_FD.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

extern char** environ;

namespace {

void Record(const char* path, char** argv) {
  FILE* out = std::fopen(path, "we");
  if (out == nullptr) return;
  for (char** a = argv; *a != nullptr; ++a) std::fprintf(out, "arg %s\n", *a);
  for (char** e = environ; *e != nullptr; ++e) std::fprintf(out, "env %s\n", *e);
  DIR* dir = opendir("/proc/self/fd");  // none where /proc is hidden
  while (dirent* d = dir != nullptr ? readdir(dir) : nullptr) {
    if (d->d_name[0] == '.') continue;
    const int fd = std::atoi(d->d_name);
    if (fd == dirfd(dir) || fd == fileno(out)) continue;
    char link[64], target[4096] = {};
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    if (readlink(link, target, sizeof target - 1) < 0) std::strcpy(target, "?");
    std::fprintf(out, "fd %d %s accmode=%d nonblock=%d cloexec=%d\n", fd, target,
                 fcntl(fd, F_GETFL) & O_ACCMODE, (fcntl(fd, F_GETFL) & O_NONBLOCK) != 0,
                 (fcntl(fd, F_GETFD) & FD_CLOEXEC) != 0);
  }
  if (dir != nullptr) closedir(dir);
  // 0 when standard output and error share one open file description.
  std::fprintf(out, "kcmp12 %ld\n", syscall(SYS_kcmp, getpid(), getpid(), 0 /*KCMP_FILE*/, 1, 2));
  std::fprintf(out, "ppid %d\n", getppid());
  char cwd[4096] = "?";
  if (getcwd(cwd, sizeof cwd) == nullptr) std::strcpy(cwd, "?");
  const mode_t mask = umask(0);
  umask(mask);
  rlimit files = {};
  getrlimit(RLIMIT_NOFILE, &files);
  std::fprintf(out, "place cwd=%s pgid=%d sid=%d uid=%d gid=%d umask=%o nice=%d nofile=%llu\n", cwd,
               getpgrp(), getsid(0), getuid(), getgid(), mask, getpriority(PRIO_PROCESS, 0),
               static_cast<unsigned long long>(files.rlim_cur));
  if (FILE* status = std::fopen("/proc/self/status", "re")) {
    char line[256];
    while (std::fgets(line, sizeof line, status)) {
      if (std::strncmp(line, "Sig", 3) == 0 || std::strncmp(line, "Shd", 3) == 0) {
        std::fputs(line, out);
      }
    }
    std::fclose(status);
  }
  std::fclose(out);
}

void Ready() {
  if (const char* fd = std::getenv("FAKE_TOP_READY_FD")) {
    char line[32];
    const int n = std::snprintf(line, sizeof line, "%d\n", getpid());
    if (write(std::atoi(fd), line, static_cast<size_t>(n)) < 0) std::_Exit(120);
  }
}

void Die_by(int signal) {
  struct sigaction action = {};
  action.sa_handler = SIG_DFL;
  sigaction(signal, &action, nullptr);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signal);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  kill(getpid(), signal);
  std::_Exit(121);
}

volatile sig_atomic_t releases = 0;
void Release(int) { releases = releases + 1; }
sigset_t awaiting;  // the starting mask less SIGUSR1, held off outside the waits

// Until SIGUSR1 has come `count` times in all.
void Await_release(sig_atomic_t count) {
  while (releases < count) sigsuspend(&awaiting);
}

// Reports readiness, then `before_waiting` if any, then waits for SIGUSR1.
int Wait_for_release(int code, void (*before_waiting)(int) = nullptr, int argument = 0) {
  struct sigaction action = {};
  action.sa_handler = Release;
  sigaction(SIGUSR1, &action, nullptr);
  sigset_t usr1;
  sigemptyset(&usr1);
  sigaddset(&usr1, SIGUSR1);
  sigprocmask(SIG_BLOCK, &usr1, &awaiting);
  sigdelset(&awaiting, SIGUSR1);
  Ready();
  if (before_waiting != nullptr) before_waiting(argument);
  Await_release(1);
  return code;
}

// Forks a child that forks the orphan and ends, so that the orphan passes to
// whoever adopts orphans here. The orphan ends at once; given a pipe, it
// holds only its write end, so that the read end sees it end. Returns its pid.
pid_t Leave_orphan(const int* hold = nullptr) {
  int report[2];
  if (pipe(report) != 0) std::_Exit(122);
  const pid_t middle = fork();
  if (middle == 0) {
    const pid_t orphan = fork();
    if (orphan == 0) {
      if (hold != nullptr) close(hold[0]);
      std::_Exit(0);
    }
    if (write(report[1], &orphan, sizeof orphan) != sizeof orphan) std::_Exit(122);
    std::_Exit(0);
  }
  pid_t orphan = -1;
  if (read(report[0], &orphan, sizeof orphan) != sizeof orphan) std::_Exit(122);
  waitpid(middle, nullptr, 0);
  close(report[0]);
  close(report[1]);
  return orphan;
}

}  // namespace

int main(int, char** argv) {
  if (const char* path = std::getenv("FAKE_TOP_RECORD")) Record(path, argv);
  const char* act = std::getenv("FAKE_TOP_ACT");
  if (act == nullptr) return 0;
  if (std::strncmp(act, "orphan-first:", 13) == 0) {
    Wait_for_release(0);
    Leave_orphan();
    Await_release(2);
    act += 13;
  }
  const char* colon = std::strchr(act, ':');
  const int n = colon != nullptr ? std::atoi(colon + 1) : 0;
  if (std::strncmp(act, "exit:", 5) == 0) return n;
  if (std::strncmp(act, "kill:", 5) == 0) Die_by(n);
  if (std::strcmp(act, "core") == 0) {
    const rlimit unlimited = {RLIM_INFINITY, RLIM_INFINITY};
    setrlimit(RLIMIT_CORE, &unlimited);
    Die_by(SIGABRT);
  }
  if (std::strncmp(act, "wait:", 5) == 0) return Wait_for_release(n);
  if (std::strncmp(act, "parent:", 7) == 0) {
    return Wait_for_release(
        3, [](int signal) { kill(getppid(), signal); }, n);
  }
  if (std::strncmp(act, "orphan:", 7) == 0) {
    const pid_t orphan = Leave_orphan();
    while (kill(orphan, 0) == 0) usleep(200);  // a zombie is still there
    return n;
  }
  if (std::strncmp(act, "orphan-race:", 12) == 0) {
    int hold[2];
    if (pipe(hold) != 0) return 122;
    Leave_orphan(hold);
    close(hold[1]);
    char byte;
    while (read(hold[0], &byte, 1) > 0) {
    }
    return n;
  }
  if (std::strncmp(act, "stop:", 5) == 0) {
    Ready();
    kill(getpid(), SIGSTOP);
    return n;
  }
  return 123;
}
