// SPDX-License-Identifier: MIT
#pragma once

#include "exec/text_buffer.h"

namespace exec {

// Appends the text for a system error number, from the program's own table;
// numbers without an entry read "errno N".
void Add_error_text(Text_buffer& out, int number);

}  // namespace exec
