// SPDX-License-Identifier: MIT
// Running the built program: how each outcome of the child and of the PATH
// search is reported.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <string>

#include "last_signal.h"
#include "launcher.h"

namespace {

using test::Fake_path;
using test::Launch;
using test::Outcome;
using test::Strip_header;

TEST(Outcome, ChildEndingsTable) {
  struct Case {
    std::string act;
    const char* report;  // nullptr: silent success
  };
  // By name, with this architecture's numbers.
  auto kill = [](int signal) { return "kill:" + std::to_string(signal); };
  const Case cases[] = {
      {"exit:0", nullptr},
      {"exit:3", "exit status 3"},
      {"exit:255", "exit status 255"},
      {kill(SIGKILL), "signal: killed"},
      {kill(SIGTERM), "signal: terminated"},
      {kill(SIGUSR1), "signal: user defined signal 1"},
      {kill(40), "signal: signal 40"},
      {kill(64), "signal: signal 64"},
      // MIPS's last, whose wait status the C library reads as an exit with
      // code 0; test::kNo_signal_128 elsewhere.
      {kill(128), "signal: signal 128"},
      {"core", "signal: aborted (core dumped)"},
  };
  for (const Case& c : cases) {
    if (c.act == kill(128) && !test::kHas_signal_128) continue;
    // Under qemu-user real-time signals end up with other numbers.
    const bool realtime = c.act == kill(40) || c.act == kill(64) || c.act == kill(128);
    if (test::Emulated() && realtime) continue;  // test::emulated::kOwnSignals
    Fake_path fake;
    const Outcome out = test::Run(
        {.env = fake.Env({"FAKE_TOP_ACT=" + c.act}), .cwd = fake.dir.path(), .in_child = [] {
           const rlimit core = {RLIM_INFINITY, RLIM_INFINITY};
           setrlimit(RLIMIT_CORE, &core);
         }});
    if (c.report == nullptr) {
      EXPECT_TRUE(out.Exited(0)) << c.act << ": " << out.Describe();
      EXPECT_EQ(out.err, "") << c.act;
    } else {
      EXPECT_TRUE(out.Exited(1)) << c.act << ": " << out.Describe();
      EXPECT_EQ(Strip_header(out.err), c.report) << c.act;
    }
  }
}

TEST(Outcome, StartFailuresAreReportedAsThemselves) {
  // Each way the exec can fail gives the kernel's own error, however the
  // child is made: by clone3 on the program's stack, by clone on a stack of
  // its own where clone3 is refused (here by a sandbox's filter), and by a
  // fork where an emulator or valgrind stands in for the kernel (CI runs
  // this table under qemu-x86_64 and valgrind too). A top that runs is the
  // control.
  const bool root = geteuid() == 0;
  struct Case {
    const char* name;
    std::string script;
    mode_t mode;
    std::string text;
    bool valgrind_too = true;
  };
  const Case cases[] = {
      {"no interpreter line", "echo no interpreter line\n", 0755, "exec format error"},
      // Valgrind checks the file, not its interpreter, before it lets the
      // exec through, and when the exec then fails it ends the child itself
      // (with status 101): no program under it can learn that error.
      {"missing interpreter", "#!/nonexistent/sh\n", 0755, "no such file or directory", false},
      // As root, run as nobody a file only root may execute; otherwise a
      // file whose only execute bit is its group's, run by its owner.
      {"not executable by this user", "#!/bin/sh\nexit 0\n", root ? 0744u : 0010u,
       "permission denied"},
      {"runs", "#!/bin/sh\nexit 3\n", 0755, "exit status 3"},
  };
  const bool valgrind =
      test::Emulated() && test::Emulator()[0].find("valgrind") != std::string::npos;
  Fake_path fake;
  // A copy of the program where nobody may run it.
  const std::string program = fake.dir / "runtop";
  test::Write_file(program, test::Read_file(test::Runtop()), 0755);
  const std::vector<std::pair<long, int>> starts[] = {{}, {{SYS_clone3, ENOSYS}}};
  for (const Case& c : cases) {
    if (valgrind && !c.valgrind_too) continue;
    const std::string dir = fake.dir / c.name;
    mkdir(dir.c_str(), 0755);
    test::Write_file(dir + "/top", c.script, c.mode);
    for (const auto& refused : starts) {
      const std::string label = std::string(c.name) + (refused.empty() ? "" : ", clone3 refused");
      const Outcome out = test::Run({.env = {"PATH=" + dir},
                                     .program = program,
                                     .program_is_runtop = true,
                                     .in_child =
                                         [root] {
                                           if (root && (setgid(65534) != 0 || setuid(65534) != 0))
                                             _exit(125);
                                         },
                                     .refused = refused});
      EXPECT_TRUE(out.Exited(1)) << label << ": " << out.Describe();
      const std::string expected =
          c.text.rfind("exit", 0) == 0 ? c.text : "fork/exec " + dir + "/top: " + c.text;
      EXPECT_EQ(Strip_header(out.err), expected) << label;
    }
  }
}

TEST(Outcome, ArgumentsChangeNothing) {
  Fake_path fake;
  const Outcome out =
      test::Run({.env = fake.Env({"FAKE_TOP_ACT=exit:4"}), .args = {"-h", "--x", ""}});
  EXPECT_EQ(Strip_header(out.err), "exit status 4");
  EXPECT_EQ(test::Read_record(fake.record).args, std::vector<std::string>{"top"});
}

TEST(Outcome, HeaderIsLocalTimeOfTheFailure) {
  // A zone 3:25 east of UTC, so a wrong zone cannot pass by accident.
  Fake_path fake;
  test::Write_file(fake.dir / "zone", test::Tiny_zone(12300, "ODD", "ODD-3:25"));
  for (const std::string& tz : {":" + fake.dir / "zone", fake.dir / "zone", std::string("UTC"),
                                std::string(""), std::string("XYZ-7")}) {
    const std::time_t before = test::Before_run();
    const Outcome out = test::Run({.env = fake.Env({"FAKE_TOP_ACT=exit:1", "TZ=" + tz})});
    const std::time_t after = test::After_run();
    const long offset = tz.find("zone") != std::string::npos ? 12300 : 0;
    EXPECT_TRUE(test::Stamped_between(out.err, "exit status 1", before, after, offset))
        << "TZ=" << tz << ": " << out.err;
  }
}

class Lookup : public ::testing::Test {
 protected:
  Fake_path fake;
  // A "top" in `dir` that cannot be executed: plain text, no interpreter line.
  std::string Bad_format(const std::string& dir) {
    mkdir(dir.c_str(), 0755);
    test::Write_file(dir + "/top", "echo not a program\n", 0755);
    return dir + "/top";
  }
};

TEST_F(Lookup, NoPathMeansNotFound) {
  for (const std::vector<std::string>& env : {std::vector<std::string>{},
                                              {"PATH="},
                                              {"PATH"},
                                              {"path=" + fake.bin},
                                              {"PATH=/nonexistent"}}) {
    const Outcome out = test::Run({.env = env, .cwd = fake.bin});  // a top in the cwd is not used
    EXPECT_TRUE(out.Exited(1)) << out.Describe();
    EXPECT_EQ(Strip_header(out.err), "exec: \"top\": executable file not found in $PATH");
  }
}

TEST_F(Lookup, CandidatesAreReducedLexically) {
  // Each start fails, so the line shows the resolved path exactly.
  const std::string d = fake.dir.path();
  Bad_format(d + "/x");
  Bad_format(d);
  mkdir((d + "/x/sub").c_str(), 0755);
  test::Make_symlink(d + "/x/sub", d + "/link");
  struct Case {
    std::string path, cwd, resolved;
  };
  const Case cases[] = {
      {d + "/x", "/", d + "/x/top"},
      {d + "//x//", "/", d + "/x/top"},
      {d + "/./x/sub/..", "/", d + "/x/top"},
      {d + "/link/..", "/", d + "/top"},  // lexical: not the link's parent, d/x
      {":", d + "/x", "top"},
      {"", d + "/x", ""},  // empty PATH searches nothing
      {".", d + "/x", "top"},
      {"/nonexistent::" + d + "/x", d + "/x", "top"},
      {"/nonexistent:", d + "/x", "top"},  // a trailing empty entry is the cwd too
      {"sub/..", d + "/x", "top"},
      {"../", d + "/x/sub", "../top"},
      {"../../x", d + "/x/sub", "../../x/top"},
      {"x", d, "x/top"},
  };
  for (const Case& c : cases) {
    const Outcome out = test::Run({.env = {"PATH=" + c.path}, .cwd = c.cwd});
    const std::string expected = c.resolved.empty()
                                     ? "exec: \"top\": executable file not found in $PATH"
                                     : "fork/exec " + c.resolved + ": exec format error";
    EXPECT_EQ(Strip_header(out.err), expected) << "PATH=" << c.path;
  }
}

TEST_F(Lookup, EntriesAroundTheShortPathBufferAreFound) {
  // An ordinary run builds candidates in a 512-byte buffer and a longer PATH
  // entry in a large one; an entry of any length on either side of that
  // edge, before it is reduced, must still be found. Repeated slashes make
  // the length and reduce away.
  const std::string d = fake.dir.path();
  Bad_format(d + "/x");
  for (std::size_t length = 500; length <= 515; ++length) {
    const std::string entry = d + std::string(length - d.size() - 1, '/') + "x";
    const Outcome out = test::Run({.env = {"PATH=" + entry}});
    EXPECT_EQ(Strip_header(out.err), "fork/exec " + d + "/x/top: exec format error")
        << "an entry of " << length << " bytes";
  }
}

TEST_F(Lookup, FindsATopLargerThanFourGigabytes) {
  // A status read with 32-bit sizes fails on it with EOVERFLOW, and the
  // lookup would pass it over; found, it fails its start as a format error.
  const std::string dir = fake.dir / "large";
  mkdir(dir.c_str(), 0755);
  const std::string top = dir + "/top";
  test::Write_file(top, "", 0755);
  ASSERT_EQ(truncate(top.c_str(), off_t{5} << 30), 0);  // sparse: no space taken
  const Outcome out = test::Run({.env = {"PATH=" + dir}});
  EXPECT_EQ(Strip_header(out.err), "fork/exec " + top + ": exec format error") << out.Describe();
}

TEST_F(Lookup, PassesOverUnrunnableEntries) {
  const std::string d = fake.dir.path();
  mkdir((d + "/plain").c_str(), 0755);
  test::Write_file(d + "/plain/top", "", 0644);
  mkdir((d + "/dir").c_str(), 0755);
  mkdir((d + "/dir/top").c_str(), 0755);
  const Outcome out =
      test::Run({.env = fake.Env({"PATH=" + d + "/plain:" + d + "/dir:/nonexistent:" + fake.bin,
                                  "FAKE_TOP_ACT=exit:5"})});
  EXPECT_EQ(Strip_header(out.err), "exit status 5");
}

TEST_F(Lookup, OnlyTheFirstPathIsSearchedAndPassedOn) {
  SKIP_IF_EMULATED(test::emulated::kEnvironment);
  const std::string other = Bad_format(fake.dir / "other");
  const Outcome first = test::Run({.env = {"PATH=" + fake.bin, "PATH=" + fake.dir / "other",
                                           "FAKE_TOP_RECORD=" + fake.record}});
  EXPECT_TRUE(first.Exited(0)) << first.Describe();
  const auto env = test::Read_record(fake.record).env;
  EXPECT_EQ(env, (std::vector<std::string>{"PATH=" + fake.bin, "FAKE_TOP_RECORD=" + fake.record}));
  const Outcome second = test::Run({.env = {"PATH=" + fake.dir / "other", "PATH=" + fake.bin}});
  EXPECT_EQ(Strip_header(second.err), "fork/exec " + other + ": exec format error");
}

TEST_F(Lookup, OwnerOnlyExecuteBitOfAnotherUserIsChosenAndFails) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run as another user";
  const std::string dir = fake.dir / "owned";
  mkdir(dir.c_str(), 0755);
  test::Write_file(dir + "/top", "#!/bin/sh\nexit 0\n", 0744);  // root's; only root may run it
  // The checkout may lie below a directory that nobody cannot enter: run a
  // copy of the program from the test's own directory.
  const std::string program = fake.dir / "runtop";
  test::Write_file(program, test::Read_file(test::Runtop()), 0755);
  const Outcome out = test::Run({.env = {"PATH=" + dir + ":" + fake.bin},
                                 .program = program,
                                 .program_is_runtop = true,
                                 .in_child = [] {
                                   if (setgid(65534) != 0 || setuid(65534) != 0) _exit(125);
                                 }});
  EXPECT_TRUE(out.Exited(1)) << out.Describe();
  EXPECT_EQ(Strip_header(out.err), "fork/exec " + dir + "/top: permission denied");
}

}  // namespace
