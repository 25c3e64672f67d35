// SPDX-License-Identifier: MIT
// A top that appends its parent's peak resident set (VmHWM, in kB) to the
// file named by HWM_OUT, read while the parent is waiting for it.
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
  FILE* file = std::fopen(out, "ae");
  if (file == nullptr) return 1;
  std::fprintf(file, "%ld\n", kb);
  std::fclose(file);
  return 0;
}
