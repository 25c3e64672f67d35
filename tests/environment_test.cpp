// The child's environment: first entry of each name, entries without "="
// unchanged, empty entries dropped, order kept, in linear time.
#include "exec/environment.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace {

using Strings = std::vector<std::string>;

Strings Deduped(Strings in) {
  std::vector<char*> env;
  for (std::string& s : in) env.push_back(s.data());
  env.push_back(nullptr);
  const exec::Child_environment child(env.data());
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
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(Deduped(in), out);
}

TEST(ChildEnvironment, LargeEnvironmentKeepsFirstsInOrderQuickly) {
  // 60,000 entries over 30,000 names, each name twice: past the inline
  // storage, and big enough that anything quadratic would take minutes.
  Strings in;
  for (int round = 0; round < 2; ++round) {
    for (int i = 0; i < 30000; ++i)
      in.push_back("V" + std::to_string(i) + "=" + std::to_string(round));
  }
  const auto start = std::chrono::steady_clock::now();
  const Strings out = Deduped(in);
  const auto took = std::chrono::steady_clock::now() - start;
  ASSERT_EQ(out.size(), 30000u);
  for (int i = 0; i < 30000; ++i)
    ASSERT_EQ(out[static_cast<std::size_t>(i)], "V" + std::to_string(i) + "=0");
  EXPECT_LT(took, std::chrono::seconds(2));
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
