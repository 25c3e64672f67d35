// SPDX-License-Identifier: MIT
#pragma once

namespace test {

// The kernel's last signal: 128 on MIPS, one past the last its C libraries
// name (their _NSIG is 128, SIGRTMAX 127), and 64 elsewhere.
#if defined(__mips__)
inline constexpr int kLast_kernel_signal = 128;
#else
inline constexpr int kLast_kernel_signal = 64;
#endif
inline constexpr bool kHas_signal_128 = kLast_kernel_signal == 128;
inline constexpr const char* kNo_signal_128 = "only MIPS's kernel has signals past 64, to 128";

}  // namespace test
