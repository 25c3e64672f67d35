// SPDX-License-Identifier: MIT
// Lexical reduction of candidates and which files count as runnable.
#include "exec/lookup.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "temp_dir.h"

namespace {

// Reduce_path works in place and returns the new length, so the result is cut to that length. An
// empty input grows by one byte, to ".", so the buffer gets a spare byte that the length passed in
// leaves out.
std::string Reduced(std::string path) {
  path.push_back('\0');  // room for the "." of an empty result
  const std::size_t length = exec::Reduce_path(path.data(), path.size() - 1);
  return path.substr(0, length);
}

TEST(ReducePath, Table) {
  // A ".." cancels the name before it. With none left it stays in a relative path but vanishes at
  // the root: in "a/../../b" the first ".." removes "a" and the second remains, giving "../b",
  // while "/../top" gives "/top". Names such as "..." and "..a" are ordinary.
  const std::pair<const char*, const char*> cases[] = {
      {"/usr/bin/top", "/usr/bin/top"},
      {"/usr//bin//top", "/usr/bin/top"},
      {"/usr/local/../bin/top", "/usr/bin/top"},
      {"/usr/bin/./top", "/usr/bin/top"},
      {"./top", "top"},
      {"top", "top"},
      {"", "."},
      {".", "."},
      {"/", "/"},
      {"//", "/"},
      {"a/", "a"},
      {"a//b/", "a/b"},
      {"a/..", "."},
      {"a/../..", ".."},
      {"../top", "../top"},
      {"../../a/../top", "../../top"},
      {"a/../../b", "../b"},
      {"./..", ".."},
      {"../..", "../.."},
      {"a/b/../../..", ".."},
      {"/../top", "/top"},
      {"/../../..", "/"},
      {"/a/b/c/./../../g", "/a/g"},
      {"abc/./../def", "def"},
      {".../top", ".../top"},
      {"..a/.b/top", "..a/.b/top"},
      {"/a/../top", "/top"},
      {"/a/b/../../../top", "/top"},
  };
  for (auto [in, out] : cases) EXPECT_EQ(Reduced(in), out) << in;
}

TEST(ReducePath, IsIdempotent) {
  // Three of these reduce to paths that still begin with "..", such as "../b/c" for the first; a
  // second pass must leave those alone.
  for (const char* in : {"a/../../b/./c//", "/x/../../y/", "./.././z", "../a/../../b"}) {
    EXPECT_EQ(Reduced(Reduced(in)), Reduced(in)) << in;
  }
}

class Candidates : public ::testing::Test {
 protected:
  test::Temp_dir dir;
  std::string Make(const std::string& name, mode_t mode) {
    const std::string path = dir / name;
    test::Write_file(path, "#!/bin/sh\n", mode);
    return path;
  }
};

TEST_F(Candidates, RunnableNeedsStatusNonDirectoryAndAnExecuteBit) {
  const std::string exec_file = Make("exec", 0755);
  const std::string owner_only = Make("owner", 0700);
  // Only others may execute this one, not its owner, yet it counts: the mode bits decide, not
  // whether the caller could run it.
  const std::string others_only = Make("others", 0601);
  const std::string plain = Make("plain", 0644);
  // The directory and the fifo are made with the same mode, so only the file type can explain
  // their different results.
  mkdir((dir / "directory").c_str(), 0755);
  mkfifo((dir / "fifo").c_str(), 0755);
  test::Make_symlink(exec_file, dir / "link");
  test::Make_symlink(dir / "missing", dir / "dangling");
  // A link to itself, so following it fails with ELOOP.
  test::Make_symlink(dir / "loop", dir / "loop");
  const std::pair<std::string, bool> cases[] = {
      {exec_file, true},        {owner_only, true},         {others_only, true},
      {plain, false},           {dir / "directory", false}, {dir / "fifo", true},
      {dir / "link", true},     {dir / "dangling", false},  {dir / "loop", false},
      {dir / "missing", false}, {"/dev/null", false},       {exec_file + "/x", false},
  };
  for (const auto& [path, runnable] : cases)
    EXPECT_EQ(exec::Is_runnable(path.c_str()), runnable) << path;
}

TEST_F(Candidates, FirstRunnableEntryWins) {
  for (const char* sub : {"plain", "dir", "good", "also"}) mkdir((dir / sub).c_str(), 0755);
  Make("plain/top", 0644);
  // Has execute bits, so it must be passed over for being a directory.
  mkdir((dir / "dir/top").c_str(), 0755);
  Make("good/top", 0755);
  Make("also/top", 0755);
  char out[4096];
  const std::string d = dir.path();
  const std::pair<std::string, std::string> cases[] = {
      {d + "/plain:" + d + "/dir:" + d + "/good:" + d + "/also", d + "/good/top"},
      {d + "/missing:" + d + "//good/", d + "/good/top"},
      {d + "/plain/../also/.", d + "/also/top"},
      {d + "/good:" + d + "/also", d + "/good/top"},
  };
  for (const auto& [path, resolved] : cases) {
    // Stops the test on failure, since out would then hold no result for this case.
    ASSERT_TRUE(exec::Find_top(path, out)) << path;
    EXPECT_EQ(std::string(out), resolved) << path;
  }
  // An empty list has no entries at all, not one that means the current directory.
  EXPECT_FALSE(exec::Find_top("", out));
  EXPECT_FALSE(exec::Find_top(d + "/plain:" + d + "/dir", out));
}

}  // namespace
