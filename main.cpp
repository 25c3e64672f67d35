// SPDX-License-Identifier: MIT
#include "exec/simple.h"
#include "relro.h"
#include "signals.h"

// Runs top once memory protection and signals are set up.
int main() {
  Protect_relro();
  Set_up_signals();
  exec::Run_simple_app();
  // Reached only if top exited with 0.
  return 0;
}
