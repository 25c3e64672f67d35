// SPDX-License-Identifier: MIT
// A top that appends its parent's peak resident set (VmHWM, in kB) and the
// minor page faults the parent has taken so far to the file named by
// HWM_OUT, read while the parent is waiting for it.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main() {
  const char* out = std::getenv("HWM_OUT");
  if (out == nullptr) return 1;
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%d/status", getppid());
  FILE* status = std::fopen(path, "re");
  if (status == nullptr) return 1;
  char line[256];
  long kb = -1;
  while (std::fgets(line, sizeof line, status)) {
    if (std::strncmp(line, "VmHWM:", 6) == 0) kb = std::atol(line + 6);
  }
  std::fclose(status);
  // Field 10 of /proc/PID/stat, after the command name in parentheses.
  std::snprintf(path, sizeof path, "/proc/%d/stat", getppid());
  FILE* stat = std::fopen(path, "re");
  if (stat == nullptr) return 1;
  char text[1024] = {};
  const std::size_t n = std::fread(text, 1, sizeof text - 1, stat);
  std::fclose(stat);
  text[n] = '\0';
  const char* after_name = std::strrchr(text, ')');
  long faults = -1;
  if (after_name != nullptr) {
    std::sscanf(after_name + 2, "%*c %*d %*d %*d %*d %*d %*u %ld", &faults);
  }
  FILE* file = std::fopen(out, "ae");
  if (file == nullptr) return 1;
  std::fprintf(file, "%ld %ld\n", kb, faults);
  std::fclose(file);
  return 0;
}
