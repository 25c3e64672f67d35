// SPDX-License-Identifier: MIT
#pragma once

#include <string_view>

#include "exec/text_buffer.h"

namespace exec {

// Appends the description of a signal number, by the signal's name on
// this architecture; numbers that name no signal of the table (0, and 32
// and up) read "signal N".
void Add_signal_description(Text_buffer& out, int number);

// The conventional name without its "SIG" prefix ("QUIT"), or empty for
// numbers without one.
std::string_view Signal_name(int number);

}  // namespace exec
