// SPDX-License-Identifier: MIT
#include "signal_report.h"

#include <unistd.h>

#include <string_view>

#include "exec/child.h"
#include "exec/environment.h"
#include "exec/large_buffer.h"
#include "exec/signal_text.h"
#include "exec/write_all.h"

extern char** environ;

namespace {

void Add_activity(exec::Text_buffer& out, exec::Phase phase, pid_t child, const char* path) {
  const std::string_view shown = path != nullptr ? path : "top";
  switch (phase) {
    case exec::Phase::setting_up:
      out.Add("setting up its signal handling");
      break;
    case exec::Phase::looking_up:
      out.Add("looking top up in PATH");
      break;
    case exec::Phase::opening:
      out.Add("opening /dev/null for top");
      break;
    case exec::Phase::starting:
      out.Add("starting ");
      out.Add_escaped(shown);
      break;
    case exec::Phase::closing:
      out.Add("closing its own /dev/null handles");
      break;
    case exec::Phase::waiting:
      out.Add("waiting for child ");
      out.Add_decimal(child);
      out.Add(" running ");
      out.Add_escaped(shown);
      break;
    case exec::Phase::reporting:
      out.Add("reporting a failure");
      break;
  }
}

bool Is_fault_signal(int signal) {
  return signal == SIGBUS || signal == SIGFPE || signal == SIGSEGV;
}

void Restore_default(int signal) {
  struct sigaction action = {};
  action.sa_handler = SIG_DFL;
  sigaction(signal, &action, nullptr);
}

}  // namespace

void Add_signal_report(exec::Text_buffer& out, int signal, const Signal_sender* sender, pid_t self,
                       exec::Phase phase, pid_t child, const char* path) {
  out.Add("SIG");
  out.Add(exec::Signal_name(signal));
  out.Add(": ");
  exec::Add_signal_description(out, signal);
  out.Add("\npid: ");
  out.Add_decimal(self);
  out.Add("\ndoing: ");
  Add_activity(out, phase, child, path);
  if (sender != nullptr) {
    out.Add("\nsent by: pid ");
    out.Add_decimal(sender->pid);
    out.Add(", uid ");
    out.Add_decimal(sender->uid);
  }
  out.Add('\n');
}

void On_report_signal(int signal, siginfo_t* info, void*) {
  if (exec::Reraise_in_starting_child(signal)) return;
  const pid_t self = getpid();
  // Codes at or below zero mean kill, sigqueue or tgkill: a sender to name.
  // The program never sends itself one of these, so a sender with its own
  // pid is the program that ran in this process before it (the signal was
  // pending at start).
  const bool sent = info != nullptr && info->si_code <= 0;
  const Signal_sender sender = {sent ? info->si_pid : 0, sent ? info->si_uid : 0};
  RUNTOP_LARGE_BUFFER static char report[128 * 1024 + 512];
  exec::Text_buffer out(report, sizeof report);
  Add_signal_report(out, signal, sent ? &sender : nullptr, self,
                    static_cast<exec::Phase>(exec::progress.phase), exec::progress.child,
                    exec::progress.path);
  exec::Write_all(STDERR_FILENO, out.View());

  if (Is_fault_signal(signal) && !sent) {
    // A fault of our own: let it take its default course, with a core image.
    // The signal is blocked while this handler runs, so it fires on return.
    Restore_default(signal);
    raise(signal);
    return;
  }
  const char* crash = exec::Env_value(environ, "RUNTOP_CRASH");
  if (crash != nullptr && std::string_view(crash) == "core") exec::End_by_signal(SIGABRT);
  _exit(2);
}
