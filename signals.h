// SPDX-License-Identifier: MIT
#pragma once

// Sets the program's response to every signal, once, before anything else:
// hang-up, interrupt and termination end it at once (termination even when
// inherited ignored); quit, the program-fault signals and the like write a
// report and exit with status 2; the notification signals are absorbed; the
// job-control signals and 32 to 34 are left as inherited. Those that must
// never be blocked are unblocked.
void Set_up_signals();
