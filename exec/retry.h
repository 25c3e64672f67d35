// SPDX-License-Identifier: MIT
#pragma once

#include <cerrno>

namespace exec {

// Calls `call` again for as long as a signal interrupts it.
template <typename Call>
auto Retry_interrupted(Call call) {
  decltype(call()) result;
  do {
    result = call();
  } while (result < 0 && errno == EINTR);
  return result;
}

}  // namespace exec
