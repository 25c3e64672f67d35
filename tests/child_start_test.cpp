// SPDX-License-Identifier: MIT
// What the child is really given: argv, environment, descriptors, signal
// mask and dispositions, as the stand-in top records them.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>

#include "last_signal.h"
#include "launcher.h"

namespace {

using test::Fake_path;
using test::Sig;

constexpr std::uint64_t kAll = ~std::uint64_t{0};

using test::kKept;
using test::kNeverBlocked;
using test::Sigs;

// Expects rather than asserts a clean exit, because a gtest ASSERT cannot be used in a function
// that returns a value. After a failed run it still returns whatever record there is, so callers
// check `present` before they read from it.
test::Record Start(const Fake_path& fake, std::uint64_t ignored, std::uint64_t blocked) {
  const test::Outcome out = test::Run({.env = fake.Env(), .blocked = blocked, .ignored = ignored});
  EXPECT_TRUE(out.Exited(0)) << out.Describe();
  return test::Read_record(fake.record);
}

TEST(ChildStart, SignalMaskAndDispositionsTable) {
  SKIP_IF_EMULATED(test::emulated::kChildSignalState);
  struct Case {
    const char* name;
    std::uint64_t ignored, blocked;
  };
  // SIGKILL and SIGSTOP are left out of the full sets because the kernel lets neither be ignored
  // or blocked: their bits would never show up in the record, and the comparisons below would
  // fail.
  const Case cases[] = {
      {"clean", 0, 0},
      {"everything ignored", kAll & ~Sigs({SIGKILL, SIGSTOP}), 0},
      {"everything blocked", 0, kAll & ~Sigs({SIGKILL, SIGSTOP})},
      {"everything ignored and blocked", kAll & ~Sigs({SIGKILL, SIGSTOP}),
       kAll & ~Sigs({SIGKILL, SIGSTOP})},
      {"termination and user 1 blocked", 0, Sigs({SIGUSR1, SIGTERM})},
      {"32 ignored, 33 not", Sigs({32}), 0},
      {"33 and 34 ignored", Sigs({33, 34}), 0},
      {"interrupt, quit, child ignored", Sigs({SIGINT, SIGQUIT, SIGCHLD}), 0},
      {"job control ignored", Sigs({SIGCONT, SIGTSTP, SIGTTIN, SIGTTOU}), Sigs({SIGTSTP, SIGTTIN})},
  };
  for (const Case& c : cases) {
    // A new directory for each case, so a run that records nothing cannot pass on the record of
    // the case before.
    Fake_path fake;
    const test::Record r = Start(fake, c.ignored, c.blocked);
    ASSERT_TRUE(r.present) << c.name;
    // Set_up_signals unblocks some signals for good and the child inherits that mask; other
    // inherited blocks must arrive untouched. With SIGUSR1 and SIGTERM blocked on x86-64 (0x200
    // and 0x4000), SIGTERM is unblocked and 0x200 remains.
    EXPECT_EQ(r.sig.at("SigBlk"), c.blocked & ~kNeverBlocked) << c.name;
    // An inherited ignore survives only where the program installs no response of its own. With
    // SIGINT, SIGQUIT and SIGCHLD ignored, SIGQUIT gets a handler, which does not outlive the
    // exec, and SIGCHLD is set to its default, so just SIGINT's bit, 0x2, is left.
    EXPECT_EQ(r.sig.at("SigIgn"), c.ignored & kKept) << c.name;
    EXPECT_EQ(r.sig.at("SigCgt"), 0u) << c.name;
    EXPECT_EQ(r.sig.at("SigPnd"), 0u) << c.name;
  }
}

// Ignores every signal past 64 (MIPS's 65 to 128) through the kernel, which
// the C library will not do for 128, and blocks them: run in the launched
// process before it executes the program.
void Ignore_and_block_past_64() {
#if defined(__mips__)
  // 128 bits in words of a long: two on mips64el, four on mipsel.
  constexpr std::size_t kWords = 128 / (8 * sizeof(unsigned long));
  // The MIPS kernel's own layout, with the flags ahead of the handler. The C library's struct
  // sigaction cannot stand in for it in a raw system call.
  struct {
    unsigned int flags;
    void* handler;
    unsigned long mask[kWords];
  } action = {0, reinterpret_cast<void*>(SIG_IGN), {}};
  // The mask size passed is 16 bytes with either word size; the kernel refuses a set of any other
  // size. A refusal ends the process with 125, so the test fails at its exit check instead of
  // going on without the setup it is about.
  for (int n = 65; n <= test::kLast_kernel_signal; ++n) {
    if (syscall(SYS_rt_sigaction, n, &action, nullptr, sizeof action.mask) != 0) _exit(125);
  }
  unsigned long high[kWords] = {};
  // The upper half of the words holds signals 65 to 128: word 1 of two on mips64el, words 2 and 3
  // of four on mipsel. SIG_BLOCK adds to the mask, so the zero lower half changes nothing for
  // signals 1 to 64.
  for (std::size_t i = kWords / 2; i < kWords; ++i) high[i] = ~0UL;
  if (syscall(SYS_rt_sigprocmask, SIG_BLOCK, high, nullptr, sizeof high) != 0) _exit(125);
#endif
}

// A set of the stand-in's record, as /proc wrote it: "SigIgn" and the like.
std::string Recorded_set(const std::string& record, const std::string& key) {
  std::ifstream in(record);
  for (std::string line; std::getline(in, line);) {
    // The search for the value starts at the colon and skips it and the tab: in "SigIgn:\t00..."
    // the key is 6 long and the value begins at index 8.
    if (line.rfind(key + ":", 0) == 0)
      return line.substr(line.find_first_not_of(":\t ", key.size()));
  }
  // Also the result when the record could not be opened, since the first getline then fails.
  return {};
}

TEST(ChildStart, SignalsPast64StartAtTheirDefaultsAndKeepTheirMask) {
  // As 65 to 127 do, MIPS's 128 too: an inherited ignore never reaches top,
  // and an inherited block stays.
  if (!test::kHas_signal_128) GTEST_SKIP() << test::kNo_signal_128;
  SKIP_IF_EMULATED(test::emulated::kChildSignalState);
  Fake_path fake;
  const test::Outcome out = test::Run({.env = fake.Env(), .in_child = Ignore_and_block_past_64});
  ASSERT_TRUE(out.Exited(0)) << out.Describe();
  // The program replaces each of these ignores with its absorbing handler, and a handler becomes
  // the default action at exec. So neither an ignore nor a handler may be left, while the blocks,
  // which it does not lift for these signals, must all be.
  EXPECT_EQ(test::High_signals(Recorded_set(fake.record, "SigIgn")), 0u);
  EXPECT_EQ(test::High_signals(Recorded_set(fake.record, "SigCgt")), 0u);
  EXPECT_EQ(test::High_signals(Recorded_set(fake.record, "SigBlk")), ~std::uint64_t{0});
}

// How the child is made: by clone3, or by clone where a sandbox refuses
// clone3 (and a pipe carries the start's outcome).
const std::vector<std::pair<long, int>> kStarts[] = {{}, {{SYS_clone3, ENOSYS}}};

TEST(ChildStart, ArgvAndDescriptors) {
  for (const auto& refused : kStarts) {
    Fake_path fake;
    // Descriptor 3 open without close-on-exec must arrive; 4 with it must not.
    const test::Outcome out = test::Run({.env = fake.Env(),
                                         .in_child =
                                             [] {
                                               dup2(open("/dev/zero", O_RDONLY), 3);
                                               dup2(open("/dev/zero", O_RDONLY | O_CLOEXEC), 4);
                                               // dup2 onto a different number clears close-on-exec
                                               // on the copy, so the flag is set again here. Where
                                               // open already returned 4, dup2 did nothing and this
                                               // changes nothing.
                                               fcntl(4, F_SETFD, FD_CLOEXEC);
                                             },
                                         .refused = refused});
    ASSERT_TRUE(out.Exited(0)) << out.Describe();
    const test::Record r = test::Read_record(fake.record);
    EXPECT_EQ(r.args, std::vector<std::string>{"top"});
    // The whole map is compared, so descriptor 4, or a /dev/null handle of the program's own left
    // open in the child, would fail as an extra entry. Access mode 0 is read-only and 1 is
    // write-only.
    const std::map<int, std::string> expected = {
        {0, "/dev/null accmode=0 nonblock=0 cloexec=0"},
        {1, "/dev/null accmode=1 nonblock=0 cloexec=0"},
        {2, "/dev/null accmode=1 nonblock=0 cloexec=0"},
        {3, "/dev/zero accmode=0 nonblock=0 cloexec=0"},
    };
    EXPECT_EQ(r.fds, expected) << refused.size();
    // kcmp gives 0 for one shared open file description. Sharing would also share the status
    // flags, so a change such as O_NONBLOCK on one stream would show on the other.
    EXPECT_NE(r.kcmp12, 0) << "standard output and error share one open file";
  }
}

TEST(ChildStart, StandardDescriptorsClosedAtStartStillGetTheirOwnModes) {
  // A closed 0, 1 or 2 is where the program's own /dev/null handles land, so
  // placing them must not overwrite one still to be placed.
  const std::vector<std::vector<int>> closed_sets = {{0},    {1},    {2},      {0, 1},
                                                     {0, 2}, {1, 2}, {0, 1, 2}};
  for (const auto& refused : kStarts)
    for (const std::vector<int>& closed : closed_sets) {
      // open takes the lowest free number: with 0 and 2 closed, the first two handles land on 0
      // and 2 themselves. Each set of closed descriptors is tried with both ways of making the
      // child.
      std::string label = refused.empty() ? "closed:" : "clone3 refused, closed:";
      for (int fd : closed) label += " " + std::to_string(fd);
      Fake_path fake;
      const test::Outcome out = test::Run({.env = fake.Env(),
                                           .in_child =
                                               [closed] {
                                                 for (int fd : closed) close(fd);
                                               },
                                           .refused = refused});
      ASSERT_TRUE(out.Exited(0)) << label << ": " << out.Describe();
      const test::Record r = test::Read_record(fake.record);
      const std::map<int, std::string> expected = {
          {0, "/dev/null accmode=0 nonblock=0 cloexec=0"},
          {1, "/dev/null accmode=1 nonblock=0 cloexec=0"},
          {2, "/dev/null accmode=1 nonblock=0 cloexec=0"},
      };
      EXPECT_EQ(r.fds, expected) << label;
      EXPECT_NE(r.kcmp12, 0) << label << ": standard output and error share one open file";
    }
}

TEST(ChildStart, EnvironmentFirstEntriesInOrder) {
  SKIP_IF_EMULATED(test::emulated::kEnvironment);
  Fake_path fake;
  // Thirteen entries, of which eight must arrive. The empty one goes, as do the later A, B and
  // PATH and "=y", which repeats the empty name of "=x". NOEQUALS stays twice because an entry
  // without "=" has no name to repeat, and "a" is not "A".
  std::vector<std::string> env = {"PATH=" + fake.bin,
                                  "A=1",
                                  "NOEQUALS",
                                  "",
                                  "B=2",
                                  "A=3",
                                  "NOEQUALS",
                                  "a=4",
                                  "FAKE_TOP_RECORD=" + fake.record,
                                  "B=5",
                                  "=x",
                                  "=y",
                                  "PATH=/elsewhere"};
  const test::Outcome out = test::Run({.env = env});
  ASSERT_TRUE(out.Exited(0)) << out.Describe();
  EXPECT_EQ(test::Read_record(fake.record).env,
            (std::vector<std::string>{"PATH=" + fake.bin, "A=1", "NOEQUALS", "B=2", "NOEQUALS",
                                      "a=4", "FAKE_TOP_RECORD=" + fake.record, "=x"}));
}

TEST(ChildStart, LargeEnvironmentWithDuplicates) {
  SKIP_IF_EMULATED(test::emulated::kEnvironment);
  Fake_path fake;
  std::vector<std::string> env = fake.Env();
  for (int i = 0; i < 60000; ++i)
    env.push_back("V" + std::to_string(i % 30000) + "=" + std::to_string(i));
  const test::Outcome out = test::Run({.env = env});
  ASSERT_TRUE(out.Exited(0)) << out.Describe();
  const auto got = test::Read_record(fake.record).env;
  // The 30,000 distinct names plus the two entries that fake.Env() puts first, which is why V0 is
  // at index 2. The second pass gives V0 the value 30000, so "V0=0" shows that the first entry
  // won.
  ASSERT_EQ(got.size(), 30002u);
  EXPECT_EQ(got[2], "V0=0");
  EXPECT_EQ(got.back(), "V29999=29999");
}

TEST(ChildStart, PlaceIdentityAndLimitsAreInherited) {
  Fake_path fake;
  // A niceness above the runner's own, which anyone may set (a runner
  // started under nice may already be above 7).
  const int nice = std::min(19, std::max(7, getpriority(PRIO_PROCESS, 0) + 1));
  const test::Outcome out = test::Run({.env = fake.Env(), .cwd = fake.dir.path(), .in_child = [&] {
                                         umask(027);
                                         // Exits with 125 on failure, so a niceness that could not
                                         // be set shows as a failed run and not as one the child
                                         // failed to inherit.
                                         if (setpriority(PRIO_PROCESS, 0, nice) != 0) _exit(125);
                                         const rlimit files = {77, 77};
                                         setrlimit(RLIMIT_NOFILE, &files);
                                       }});
  ASSERT_TRUE(out.Exited(0)) << out.Describe();
  const std::string expected =
      "cwd=" + fake.dir.path() + " pgid=" + std::to_string(getpgrp()) +
      " sid=" + std::to_string(getsid(0)) + " uid=" + std::to_string(getuid()) +
      " gid=" + std::to_string(getgid()) + " umask=27 nice=" + std::to_string(nice) + " nofile=77";
  EXPECT_EQ(test::Read_record(fake.record).place, expected);
}

}  // namespace
