// SPDX-License-Identifier: MIT
// The outcome read from a collected wait status, from statuses made up
// here: among them MIPS's signal 128, which only MIPS's kernel gives, but
// whose status is read the same way everywhere.
#include "exec/wait.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>

#include "exec/failure.h"

namespace {

std::string Text_of(const exec::Failure& failure) {
  char buffer[256];
  exec::Text_buffer out(buffer, sizeof buffer);
  exec::Add_failure_text(out, failure);
  return std::string(out.View());
}

TEST(WaitStatus, OutcomeOfEachKindOfEnd) {
  constexpr int kCore = 0x80;
  const std::pair<int, std::string> cases[] = {
      {0, ""},
      {3 << 8, "exit status 3"},
      {255 << 8, "exit status 255"},
      {SIGKILL, "signal: killed"},
      {SIGABRT | kCore, "signal: aborted (core dumped)"},
      {40, "signal: signal 40"},
      {64, "signal: signal 64"},
      {127, "signal: signal 127"},
      // MIPS's signal 128: the low byte 0x80, which the C library's macros
      // take for an exit with code 0.
      {128, "signal: signal 128"},
  };
  for (const auto& [status, text] : cases) {
    const exec::Failure failure = exec::Outcome_of(status);
    EXPECT_EQ(static_cast<bool>(failure), !text.empty()) << status;
    EXPECT_EQ(Text_of(failure), text) << status;
  }
}

}  // namespace
