// SPDX-License-Identifier: MIT
#include "exec/simple.h"

#include <span>

#include "exec/child.h"
#include "exec/environment.h"
#include "exec/fatal_report.h"
#include "exec/lookup.h"
#include "exec/progress.h"
#include "exec/run_memory.h"
#include "exec/wait.h"

extern char** environ;

namespace exec {
namespace {

// The resolved path and the child's environment table of an ordinary run,
// among the program's few small variables, whose page every run touches
// anyway; a longer path goes to Run_memory, a larger table to a mapping.
char short_path[512];
alignas(8) unsigned char environment_room[1536];

}  // namespace

void Run_simple_app() {
  Enter(Phase::looking_up);
  const char* path_value = Env_value(environ, "PATH");
  const bool short_enough =
      path_value == nullptr || Longest_candidate(path_value) <= sizeof short_path;
  const std::span<char> resolved_path =
      short_enough ? std::span<char>(short_path) : std::span<char>(run_memory.long_path);
  if (path_value == nullptr || !Find_top(path_value, resolved_path)) {
    Fatal_report({.kind = Failure::Kind::not_found});
  }

  Enter(Phase::opening);
  Null_handles handles;
  if (Failure failure = Open_null_devices(handles)) Fatal_report(failure);

  progress.path = resolved_path.data();
  Enter(Phase::starting);
  pid_t pid = 0;
  Failure failure;
  {
    const Child_environment child_environment(environ, environment_room);
    failure = Start_child(resolved_path.data(), child_environment.List(), handles, pid);
  }
  progress.child = pid;
  Enter(Phase::closing);
  Close_null_devices(handles);
  if (failure) Fatal_report(failure);

  Enter(Phase::waiting);
  if (Failure outcome = Wait_for_child(pid)) Fatal_report(outcome);
}

}  // namespace exec
