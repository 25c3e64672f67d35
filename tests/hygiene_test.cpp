// SPDX-License-Identifier: MIT
// Descriptors and processes: what the program holds while its child runs,
// and that thousands of runs, failing at every stage, leak nothing.
#include <dirent.h>
#include <elf.h>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>

#include "launcher.h"

namespace {

using test::Fake_path;
using test::Outcome;

std::set<std::string> Descriptors(const std::string& pid) {
  std::set<std::string> fds;
  if (DIR* dir = opendir(("/proc/" + pid + "/fd").c_str())) {
    while (dirent* d = readdir(dir)) {
      if (d->d_name[0] != '.') fds.insert(d->d_name);
    }
    closedir(dir);
  }
  return fds;
}

TEST(Hygiene, ProgramHoldsOnlyWhatItInheritedWhileTheChildRuns) {
  // 0, 1, 2 and the inherited readiness pipe (3); its own /dev/null handles
  // are closed once the child runs, before the wait. With a descriptor
  // inherited at 5, they are 4, 6 and 7, not in a row: 5 must stay. Also
  // where the one call that closes a range is refused (kernels before 5.9,
  // sandboxes' filters), and the handles are closed one by one; and where
  // clone3 is refused, so that the child is started with a pipe for its
  // start error, of which neither process may hold an end.
  for (const bool inherit_five : {false, true})
    for (const bool range_refused : {false, true})
      for (const bool clone3_refused : {false, true}) {
        Fake_path fake;
        std::vector<std::pair<long, int>> refused;
        if (range_refused) refused.push_back({SYS_close_range, ENOSYS});
        if (clone3_refused) refused.push_back({SYS_clone3, ENOSYS});
        test::Running run({.env = fake.Env({"FAKE_TOP_ACT=wait:0", "FAKE_TOP_READY_FD=3"}),
                           .ready_fd = true,
                           .in_child =
                               [inherit_five] {
                                 if (inherit_five) dup2(0, 5);
                               },
                           .refused = refused});
        const pid_t child = run.Wait_ready();
        ASSERT_GT(child, 0);
        const pid_t pid = run.pid();
        test::Wait_until([pid] { return test::In_wait_for_child(pid); });
        std::set<std::string> expected = {"0", "1", "2", "3"};
        if (inherit_five) expected.insert("5");
        EXPECT_EQ(Descriptors(std::to_string(run.pid())), expected)
            << inherit_five << range_refused << clone3_refused;
        EXPECT_EQ(Descriptors(std::to_string(child)), expected)
            << inherit_five << range_refused << clone3_refused;
        test::Signal(child, SIGUSR1);
        EXPECT_TRUE(run.Finish().Exited(0));
      }
}

// The GNU_RELRO range of an ELF file of this machine's class, as linked:
// {start, end}.
template <class Header, class Program_header>
std::pair<std::uint64_t, std::uint64_t> Relro_range_of(const std::string& bytes,
                                                       std::uint64_t& first_load) {
  Header header;
  std::memcpy(&header, bytes.data(), sizeof header);
  std::pair<std::uint64_t, std::uint64_t> range = {0, 0};
  first_load = ~std::uint64_t{0};
  for (std::size_t i = 0; i < header.e_phnum; ++i) {
    Program_header ph;
    std::memcpy(&ph, bytes.data() + header.e_phoff + i * sizeof ph, sizeof ph);
    if (ph.p_type == PT_LOAD && ph.p_vaddr < first_load) first_load = ph.p_vaddr;
    if (ph.p_type == PT_GNU_RELRO) range = {ph.p_vaddr, ph.p_vaddr + ph.p_memsz};
  }
  return range;
}

std::pair<std::uint64_t, std::uint64_t> Relro_range(const std::string& path,
                                                    std::uint64_t& first_load) {
  const std::string bytes = test::Read_file(path);
  if (bytes.size() > EI_CLASS && bytes[EI_CLASS] == ELFCLASS32)
    return Relro_range_of<Elf32_Ehdr, Elf32_Phdr>(bytes, first_load);
  return Relro_range_of<Elf64_Ehdr, Elf64_Phdr>(bytes, first_load);
}

TEST(Hygiene, RelocationsAreReadOnlyWhileTheChildRuns) {
  // Full RELRO: the range the linker marked for it is read-only once the
  // program runs, whichever C library started it.
  SKIP_IF_EMULATED(test::emulated::kProc);
  const std::string binary = test::Runtop();
  std::uint64_t first_load = 0;
  const auto [relro_start, relro_end] = Relro_range(binary, first_load);
  ASSERT_LT(relro_start, relro_end) << binary << " has no GNU_RELRO segment";
  Fake_path fake;
  test::Running run(
      {.env = fake.Env({"FAKE_TOP_ACT=wait:0", "FAKE_TOP_READY_FD=3"}), .ready_fd = true});
  const pid_t child = run.Wait_ready();
  ASSERT_GT(child, 0);
  const std::uint64_t page = static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
  // Where the binary was loaded: its first mapping holds its first segment.
  struct Mapping {
    std::uint64_t start, end;
    std::string perms;
  };
  std::vector<Mapping> own;
  std::ifstream maps("/proc/" + std::to_string(run.pid()) + "/maps");
  char resolved[PATH_MAX];
  ASSERT_NE(realpath(binary.c_str(), resolved), nullptr);
  for (std::string line; std::getline(maps, line);) {
    if (line.size() < std::strlen(resolved) ||
        line.compare(line.size() - std::strlen(resolved), std::string::npos, resolved) != 0) {
      continue;
    }
    std::istringstream fields(line);
    std::string range, perms;
    fields >> range >> perms;
    own.push_back({std::stoull(range.substr(0, range.find('-')), nullptr, 16),
                   std::stoull(range.substr(range.find('-') + 1), nullptr, 16), perms});
  }
  test::Signal(child, SIGUSR1);
  EXPECT_TRUE(run.Finish().Exited(0));
  ASSERT_FALSE(own.empty()) << "no mapping of " << resolved;
  const std::uint64_t bias = own.front().start - (first_load & ~(page - 1));
  for (std::uint64_t at = (bias + relro_start) & ~(page - 1);
       at < ((bias + relro_end) & ~(page - 1)); at += page) {
    const auto found = std::find_if(own.begin(), own.end(),
                                    [at](const Mapping& m) { return m.start <= at && at < m.end; });
    ASSERT_NE(found, own.end()) << std::hex << at << " is not mapped";
    EXPECT_EQ(found->perms, "r--p") << "the page at " << std::hex << at;
  }
}

TEST(Hygiene, TestsNeverSignalAProcessTheyDidNotFind) {
  // -1 stands for "never found": as a pid it would reach every process.
  EXPECT_NONFATAL_FAILURE(test::Signal(-1, 0), "no process to send signal 0 to (pid -1)");
  EXPECT_NONFATAL_FAILURE(test::Signal(0, 0), "no process to send signal 0 to (pid 0)");
}

TEST(Hygiene, SoakAcrossEveryStageLeaksNothing) {
  Fake_path fake;
  mkdir((fake.dir / "bad").c_str(), 0755);
  test::Write_file(fake.dir / "bad/top", "not a program\n", 0755);
  struct Stage {
    test::Launch launch;
    int status;
  };
  std::vector<Stage> stages = {
      {{.env = {"PATH="}}, 1},
      {{.env = {"PATH=" + fake.dir / "bad"}}, 1},
      {{.env = fake.Env({"FAKE_TOP_ACT=exit:3"})}, 1},
      {{.env = fake.Env({"FAKE_TOP_ACT=kill:9"})}, 1},
      {{.env = fake.Env()}, 0},
  };
  if (RUNTOP_IS_STATIC) {
    stages.push_back({{.env = fake.Env(),
                       .in_child =
                           [] {
                             const rlimit files = {4, 4};
                             setrlimit(RLIMIT_NOFILE, &files);
                           }},
                      1});
  }
  const std::set<std::string> before = Descriptors("self");
  const int orphans_before = test::orphans_reaped;
  // A fixed count of runs, however long they take; fewer where each run
  // starts an emulator too.
  const int rounds = test::Emulated() ? 20 : 200;
  int runs = 0;
  for (int round = 0; round < rounds; ++round) {
    for (const Stage& stage : stages) {
      const Outcome out = test::Run(stage.launch);
      ASSERT_TRUE(out.Exited(stage.status)) << "run " << runs << ": " << out.Describe();
      ++runs;
    }
  }
  EXPECT_EQ(Descriptors("self"), before);
  EXPECT_EQ(test::orphans_reaped, orphans_before) << "a child was left for the test to reap";
  EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1) << "a zombie is left";
}

TEST(Hygiene, HostileStartsStillReportTheRealOutcome) {
  Fake_path fake;
  std::string long_path;
  for (int i = 0; i < 5000; ++i) long_path += "/nonexistent" + std::to_string(i) + ":";
  long_path += fake.bin;
  const std::uint64_t all = ~(test::Sig(SIGKILL) | test::Sig(SIGSTOP));
  struct Case {
    const char* name;
    test::Launch launch;
  };
  const Case cases[] = {
      {"every signal blocked", {.env = fake.Env({"FAKE_TOP_ACT=exit:3"}), .blocked = all}},
      {"every signal ignored", {.env = fake.Env({"FAKE_TOP_ACT=exit:3"}), .ignored = all}},
      {"both", {.env = fake.Env({"FAKE_TOP_ACT=exit:3"}), .blocked = all, .ignored = all}},
      {"PATH of 5,000 entries", {.env = {"PATH=" + long_path, "FAKE_TOP_ACT=exit:3"}}},
      {"standard input and output closed",
       {.env = fake.Env({"FAKE_TOP_ACT=exit:3"}),
        .in_child =
            [] {
              close(0);
              close(1);
            }}},
  };
  for (const Case& c : cases) {
    const Outcome out = test::Run(c.launch);
    EXPECT_TRUE(out.Exited(1)) << c.name << ": " << out.Describe();
    EXPECT_EQ(test::Strip_header(out.err), "exit status 3") << c.name;
  }
}

}  // namespace
