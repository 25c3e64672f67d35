// SPDX-License-Identifier: MIT
#include "exec/fatal_report.h"

#include <unistd.h>

#include <ctime>

#include "exec/large_buffer.h"
#include "exec/local_time.h"
#include "exec/progress.h"
#include "exec/write_all.h"

extern char** environ;

namespace exec {

void Fatal_report(const Failure& failure) {
  Enter(Phase::reporting);
  const std::time_t now = std::time(nullptr);
  // Room for the longest path an environment entry can hold, plus the rest.
  RUNTOP_LARGE_BUFFER static char line[128 * 1024 + 256];
  Text_buffer out(line, sizeof line);
  Add_header(out, Local_time(now, environ));
  Add_failure_text(out, failure);
  const std::string_view text = out.View();
  if (text.empty() || text.back() != '\n') out.Add('\n');
  Write_all(STDERR_FILENO, out.View());
  _exit(1);
}

}  // namespace exec
