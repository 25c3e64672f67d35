// SPDX-License-Identifier: MIT
#include "exec/simple.h"
#include "signals.h"

int main() {
  Set_up_signals();
  exec::Run_simple_app();
  return 0;
}
