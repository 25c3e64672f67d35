// SPDX-License-Identifier: MIT
#include "exec/simple.h"

#include "exec/child.h"
#include "exec/environment.h"
#include "exec/fatal_report.h"
#include "exec/large_buffer.h"
#include "exec/lookup.h"
#include "exec/progress.h"
#include "exec/wait.h"

extern char** environ;

namespace exec {
namespace {

// Holds the resolved path for the whole run: the longest PATH value an
// environment entry can carry, plus "/top".
RUNTOP_LARGE_BUFFER char resolved_path[128 * 1024 + 8];

}  // namespace

void Run_simple_app() {
  Enter(Phase::looking_up);
  const char* path_value = Env_value(environ, "PATH");
  if (path_value == nullptr || !Find_top(path_value, resolved_path)) {
    Fatal_report({.kind = Failure::Kind::not_found});
  }

  Enter(Phase::opening);
  Null_handles handles;
  if (Failure failure = Open_null_devices(handles)) Fatal_report(failure);

  progress.path = resolved_path;
  Enter(Phase::starting);
  pid_t pid = 0;
  Failure failure;
  {
    const Child_environment child_environment(environ);
    failure = Start_child(resolved_path, child_environment.List(), handles, pid);
  }
  progress.child = pid;
  Enter(Phase::closing);
  Close_null_devices(handles);
  if (failure) Fatal_report(failure);

  Enter(Phase::waiting);
  if (Failure outcome = Wait_for_child(pid)) Fatal_report(outcome);
}

}  // namespace exec
