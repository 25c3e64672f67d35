// SPDX-License-Identifier: MIT
// The child's environment: first entry of each name, entries without "="
// unchanged, empty entries dropped, order kept, in linear time.
#include "exec/environment.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Strings = std::vector<std::string>;

// With the spare room the program lends it (or none, to take the mapped
// storage even for a small environment).
Strings Deduped(Strings in, std::size_t spare_bytes = 2048) {
  std::vector<char*> env;
  for (std::string& s : in) env.push_back(s.data());
  env.push_back(nullptr);
  alignas(8) unsigned char spare[2048];
  const exec::Child_environment child(env.data(), {spare, spare_bytes});
  Strings out;
  for (char* const* e = child.List(); *e != nullptr; ++e) out.emplace_back(*e);
  return out;
}

TEST(ChildEnvironment, Table) {
  const std::pair<Strings, Strings> cases[] = {
      {{}, {}},
      {{"A=1", "B=2", "A=3"}, {"A=1", "B=2"}},
      {{"PATH=/first", "HOME=/h", "PATH=/second"}, {"PATH=/first", "HOME=/h"}},
      {{"A", "A", "A=1", "A=2"}, {"A", "A", "A=1"}},
      {{"", "A=1", ""}, {"A=1"}},
      {{"=x", "=y", "B="}, {"=x", "B="}},
      {{"a=1", "A=2"}, {"a=1", "A=2"}},
      {{"A==1", "A=2", "A=="}, {"A==1"}},
      {{"AB=1", "A=2", "ABC=3", "A=4", "AB=5"}, {"AB=1", "A=2", "ABC=3"}},
      {{"B=", "B=x"}, {"B="}},
      // The two names share the stored hash bits and the first slot, and the
      // kept one is longer: the shorter is no repeat of it.
      {{"AFAMD=1", "A=2"}, {"AFAMD=1", "A=2"}},
  };
  for (const auto& [in, out] : cases) {
    EXPECT_EQ(Deduped(in), out);
    EXPECT_EQ(Deduped(in, 0), out) << "without spare room";
  }
}

TEST(ChildEnvironment, LargeEnvironmentKeepsFirstsInOrder) {
  // 60,000 entries over 30,000 names, each name twice: well past the inline
  // storage and into huge-page mappings.
  Strings in;
  for (int round = 0; round < 2; ++round) {
    for (int i = 0; i < 30000; ++i)
      in.push_back("V" + std::to_string(i) + "=" + std::to_string(round));
  }
  const Strings out = Deduped(in);
  ASSERT_EQ(out.size(), 30000u);
  for (int i = 0; i < 30000; ++i)
    ASSERT_EQ(out[static_cast<std::size_t>(i)], "V" + std::to_string(i) + "=0");
}

TEST(ChildEnvironment, OneRepeatAtEverySizeAroundTheInlineStorage) {
  // From a table and list that fit on the stack, through a table that fills
  // it, to both mapped.
  for (int size : {8, 60, 80, 200, 255, 256, 300, 1000, 5000}) {
    Strings in;
    for (int i = 0; i < size; ++i) in.push_back("N" + std::to_string(i) + "=" + std::to_string(i));
    Strings expected = in;
    in.push_back("N0=again");
    EXPECT_EQ(Deduped(in), expected) << size << " entries";
  }
}

TEST(EnvValue, FirstEntryWithExactName) {
  std::string entries[] = {"PATHX=no", "PATH", "path=no", "PATH=/first", "PATH=/second", "E="};
  char* env[] = {entries[0].data(),
                 entries[1].data(),
                 entries[2].data(),
                 entries[3].data(),
                 entries[4].data(),
                 entries[5].data(),
                 nullptr};
  EXPECT_STREQ(exec::Env_value(env, "PATH"), "/first");
  EXPECT_STREQ(exec::Env_value(env, "E"), "");
  EXPECT_EQ(exec::Env_value(env, "TZ"), nullptr);
}

}  // namespace
