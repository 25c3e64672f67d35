// A stand-in for top. Its own streams are /dev/null, so it writes what it was
// given (argv, environment, descriptors, signal state) to the file named by
// FAKE_TOP_RECORD, then does what FAKE_TOP_ACT says:
//   exit:N   exit with code N (the default is exit:0)
//   kill:N   die by signal N
//   core     abort with a core image (written in the current directory)
//   wait:N   report readiness, wait for SIGUSR1, then exit with code N
//   stop:N   report readiness, stop itself, and once continued exit with N
// Readiness is its pid and a newline, written to descriptor FAKE_TOP_READY_FD.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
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
  DIR* dir = opendir("/proc/self/fd");
  while (dirent* d = readdir(dir)) {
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
  closedir(dir);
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

volatile sig_atomic_t released = 0;
void Release(int) { released = 1; }

}  // namespace

int main(int, char** argv) {
  if (const char* path = std::getenv("FAKE_TOP_RECORD")) Record(path, argv);
  const char* act = std::getenv("FAKE_TOP_ACT");
  if (act == nullptr) return 0;
  const char* colon = std::strchr(act, ':');
  const int n = colon != nullptr ? std::atoi(colon + 1) : 0;
  if (std::strncmp(act, "exit:", 5) == 0) return n;
  if (std::strncmp(act, "kill:", 5) == 0) Die_by(n);
  if (std::strcmp(act, "core") == 0) {
    const rlimit unlimited = {RLIM_INFINITY, RLIM_INFINITY};
    setrlimit(RLIMIT_CORE, &unlimited);
    Die_by(SIGABRT);
  }
  if (std::strncmp(act, "wait:", 5) == 0) {
    struct sigaction action = {};
    action.sa_handler = Release;
    sigaction(SIGUSR1, &action, nullptr);
    sigset_t usr1, old;
    sigemptyset(&usr1);
    sigaddset(&usr1, SIGUSR1);
    sigprocmask(SIG_BLOCK, &usr1, &old);
    Ready();
    sigdelset(&old, SIGUSR1);
    while (!released) sigsuspend(&old);
    return n;
  }
  if (std::strncmp(act, "stop:", 5) == 0) {
    Ready();
    kill(getpid(), SIGSTOP);
    return n;
  }
  return 123;
}
