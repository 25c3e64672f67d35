// SPDX-License-Identifier: MIT
#pragma once

#include <signal.h>
#include <sys/types.h>

#include "exec/progress.h"
#include "exec/text_buffer.h"

// Who sent a signal, when another process did.
struct Signal_sender {
  pid_t pid;
  uid_t uid;
};

// The report a fatal signal writes: "SIG<NAME>: <description>", then the
// program's pid, what it was doing and, for a signal another process sent,
// who sent it. Builds into the buffer only, so it is safe in a handler.
void Add_signal_report(exec::Text_buffer& out, int signal, const Signal_sender* sender, pid_t self,
                       exec::Phase phase, pid_t child, const char* path);

// The handler for the signals answered with a report.
void On_report_signal(int signal, siginfo_t* info, void* context);
