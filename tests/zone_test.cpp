// SPDX-License-Identifier: MIT
// Which zone file the report's clock reads, and which files qualify.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <tuple>
#include <vector>

#include "exec/local_time.h"
#include "temp_dir.h"

namespace {

// These tests pin down how a TZ value becomes a zone file, which files load as one, and what clock
// times result. The search tests hand Choose_zone_file a checking function and a buffer:
// Fake_check logs each path and answers from a list, while Load_standing_in runs the real loader
// on temporary files. Both checkers are plain functions, so their inputs and log live at namespace
// scope and each test must set them before the call. The loader is also run directly on files at
// the edges of its limits. The last two tests compare converted times with hand-worked values and
// with gmtime_r.
std::vector<std::string> asked;
std::vector<std::string> accepted;

bool Fake_check(const char* path) {
  // Logged before the lookup, so refused candidates appear too and the tests can compare the whole
  // search order.
  asked.emplace_back(path);
  for (const std::string& a : accepted) {
    if (a == path) return true;
  }
  return false;
}

// Each row fixes both the result and the exact sequence of paths tried. Plain "UTC" and an empty
// TZ ask for nothing even though a usable file is on offer, while ":UTC" does go to the file. Only
// one leading colon is dropped, so "::x" looks for ":x".
TEST(ChooseZoneFile, Table) {
  struct Case {
    const char* tz;  // nullptr: TZ unset
    std::vector<std::string> accept;
    std::vector<std::string> asks;
    const char* chosen;  // nullptr: UTC
  };
  const Case cases[] = {
      {nullptr, {"/etc/localtime"}, {"/etc/localtime"}, "/etc/localtime"},
      {nullptr, {}, {"/etc/localtime"}, nullptr},
      {"", {"/etc/localtime"}, {}, nullptr},
      {"UTC", {"/usr/share/zoneinfo/UTC"}, {}, nullptr},
      {":UTC", {"/usr/share/zoneinfo/UTC"}, {"/usr/share/zoneinfo/UTC"}, "/usr/share/zoneinfo/UTC"},
      {"Europe/Paris",
       {"/usr/share/zoneinfo/Europe/Paris", "/usr/share/lib/zoneinfo/Europe/Paris"},
       {"/usr/share/zoneinfo/Europe/Paris"},
       "/usr/share/zoneinfo/Europe/Paris"},
      {"Europe/Paris",
       {"/usr/share/lib/zoneinfo/Europe/Paris", "/usr/lib/locale/TZ/Europe/Paris"},
       {"/usr/share/zoneinfo/Europe/Paris", "/usr/share/lib/zoneinfo/Europe/Paris"},
       "/usr/share/lib/zoneinfo/Europe/Paris"},
      {"X",
       {"/usr/lib/locale/TZ/X"},
       {"/usr/share/zoneinfo/X", "/usr/share/lib/zoneinfo/X", "/usr/lib/locale/TZ/X"},
       "/usr/lib/locale/TZ/X"},
      {"EST5EDT,M3.2.0,M11.1.0",
       {},
       {"/usr/share/zoneinfo/EST5EDT,M3.2.0,M11.1.0",
        "/usr/share/lib/zoneinfo/EST5EDT,M3.2.0,M11.1.0",
        "/usr/lib/locale/TZ/EST5EDT,M3.2.0,M11.1.0"},
       nullptr},
      {":/opt/zone", {"/opt/zone"}, {"/opt/zone"}, "/opt/zone"},
      {"/opt/zone", {}, {"/opt/zone"}, nullptr},
      {"::x", {"/usr/share/zoneinfo/:x"}, {"/usr/share/zoneinfo/:x"}, "/usr/share/zoneinfo/:x"},
  };
  for (const Case& c : cases) {
    // The log grows across calls, so without this a row would also see the paths of the rows
    // before it.
    asked.clear();
    accepted = c.accept;
    char out[4096];
    const bool chosen = exec::Choose_zone_file(c.tz, Fake_check, out);
    const char* shown = c.tz != nullptr ? c.tz : "(unset)";
    EXPECT_EQ(asked, c.asks) << shown;
    EXPECT_EQ(chosen, c.chosen != nullptr) << shown;
    // The buffer starts uninitialized and is read only after a success.
    if (chosen && c.chosen != nullptr) {
      EXPECT_STREQ(out, c.chosen) << shown;
    }
  }
}

TEST(ChooseZoneFile, OverlongNameGivesUtc) {
  asked.clear();
  accepted.clear();
  // The name alone exceeds the 4096-byte buffer, so no candidate path can fit and the checker must
  // not be called with a truncated one.
  const std::string name(5000, 'a');
  char out[4096];
  EXPECT_FALSE(exec::Choose_zone_file(name.c_str(), Fake_check, out));
  EXPECT_TRUE(asked.empty());
}

TEST(LoadZoneFile, OnlyRegularFilesOfAZoneFilesSizeStartingWithTheMagic) {
  test::Temp_dir dir;
  const std::string zone = test::Tiny_zone(3 * 3600 + 25 * 60, "ODD", "ODD-3:25");
  test::Write_file(dir / "zone", zone);
  test::Write_file(dir / "magic-only", "TZif");
  test::Write_file(dir / "header-size", "TZif" + std::string(40, '\0'));
  // 4 + 39 is 43 bytes, one short of the 44-byte header; the file above has exactly 44 and loads,
  // though its counts are all zero.
  test::Write_file(dir / "under-header-size", "TZif" + std::string(39, '\0'));
  test::Write_file(dir / "short", "TZi");
  test::Write_file(dir / "text", "Europe/Paris\n");
  test::Write_file(dir / "long-text", std::string(200, 'x'));  // a header's size, not a zone
  test::Write_file(dir / "huge", "TZif2" + std::string(2 << 20, '\0'));
  // The five leading bytes are subtracted so that the file is exactly 1 << 20 bytes, the largest
  // size shown to load.
  test::Write_file(dir / "limit", "TZif2" + std::string((1 << 20) - 5, '\0'));
  mkdir((dir / "directory").c_str(), 0755);
  // Nothing ever writes to this pipe, so a loader that did a blocking open for reading would hang
  // the test instead of failing it.
  mkfifo((dir / "fifo").c_str(), 0644);
  test::Make_symlink(dir / "zone", dir / "link");
  // A link to itself cannot be resolved, unlike "link", which is followed to a real zone.
  test::Make_symlink(dir / "loop", dir / "loop");
  const std::pair<std::string, bool> cases[] = {
      {dir / "zone", true},
      {dir / "link", true},
      {dir / "magic-only", false},
      {dir / "header-size", true},
      {dir / "under-header-size", false},
      {"/proc/self/stat", false},
      {"/proc/self/environ", false},
      {dir / "limit", true},
      {dir / "short", false},
      {dir / "text", false},
      {dir / "long-text", false},
      {dir / "huge", false},
      {dir / "directory", false},
      {dir / "fifo", false},
      {dir / "loop", false},
      {dir / "missing", false},
      {"/dev/zero", false},
      {"/dev/null", false},
      {"/dev/stdin", false},
  };
  for (const auto& [path, ok] : cases) {
    EXPECT_EQ(exec::Load_zone_file(path.c_str()), ok) << path;
  }
}

// Load_zone_file on the file each zone directory's candidate stands for.
std::vector<std::pair<std::string, std::string>> standing_in;
// Candidates without an entry count as refused, so the machine's own zone files cannot affect the
// search.
bool Load_standing_in(const char* path) {
  for (const auto& [candidate, file] : standing_in) {
    if (candidate == path) return exec::Load_zone_file(file.c_str());
  }
  return false;
}

TEST(ChooseZoneFile, AFileUnderTheNameThatIsNoZoneFileSendsTheSearchOn) {
  // As a missing file does: the first directory's file is a header's size
  // but no zone file, so the second directory's is taken.
  test::Temp_dir dir;
  test::Write_file(dir / "text", std::string(200, 'x'));
  test::Write_file(dir / "zone", test::Tiny_zone(3600, "ONE", "ONE-1"));
  standing_in = {{"/usr/share/zoneinfo/X", dir / "text"},
                 {"/usr/share/lib/zoneinfo/X", dir / "zone"}};
  char out[4096];
  EXPECT_TRUE(exec::Choose_zone_file("X", Load_standing_in, out));
  // The buffer holds the candidate's name, not the temporary file that stood in for it.
  EXPECT_STREQ(out, "/usr/share/lib/zoneinfo/X");
}

TEST(LocalTime, FollowsTheChosenFileAndItsFooterRule) {
  test::Temp_dir dir;
  test::Write_file(dir / "zone", test::Tiny_zone(3 * 3600 + 25 * 60, "ODD", "ODD-3:25"));
  const std::string tz = "TZ=" + dir / "zone";
  // The environment array needs writable char pointers, hence a non-const copy.
  std::string entry = tz;
  char* env[] = {entry.data(), nullptr};
  // 2026-12-15 21:00:00 UTC, far past the file's (absent) transitions.
  const std::tm local = exec::Local_time(1797368400, env);
  // 21:00 UTC plus 3:25 is 00:25 on the next day, so the date has to carry as well.
  EXPECT_EQ(local.tm_hour, 0);
  EXPECT_EQ(local.tm_min, 25);
  EXPECT_EQ(local.tm_mday, 16);

  // Applied as a rule, this text would give 04:00, so hour 21 tells the two readings apart. It
  // also shows that the zone from the call above does not carry over.
  std::string rule = "TZ=XYZ-7";  // a rule text that names no file: UTC
  char* rule_env[] = {rule.data(), nullptr};
  const std::tm utc = exec::Local_time(1797368400, rule_env);
  EXPECT_EQ(utc.tm_hour, 21);
  EXPECT_EQ(utc.tm_min, 0);
}

// Negative times matter here: -1 is 23:59:59 on 31 December 1969, which division rounding toward
// zero would put on the wrong day.
TEST(UtcTime, AgreesWithTheCalendar) {
  std::vector<std::time_t> times = {0,
                                    -1,
                                    59,
                                    86399,
                                    86400,
                                    951782400 /* 2000-02-29 */,
                                    4107542399 /* 2100-02-28 23:59:59 */,
                                    13574563200 /* 2400-03-01 */,
                                    -62135596800 /* 0001-01-01 */,
                                    253402300799 /* 9999-12-31 */};
  // The extra 3607 seconds shift the time of day at each step, so samples do not all fall at
  // midnight. The LL suffix keeps the product, about 12.6 billion, from overflowing a 32-bit int.
  for (std::time_t t = -400LL * 366 * 86400; t < 400LL * 366 * 86400; t += 86400 * 37 + 3607) {
    times.push_back(t);
  }
  for (std::time_t t : times) {
    std::tm expected;
    ASSERT_NE(gmtime_r(&t, &expected), nullptr);
    const std::tm got = exec::Utc_time(t);
    EXPECT_EQ(std::tie(got.tm_year, got.tm_mon, got.tm_mday, got.tm_hour, got.tm_min, got.tm_sec),
              std::tie(expected.tm_year, expected.tm_mon, expected.tm_mday, expected.tm_hour,
                       expected.tm_min, expected.tm_sec))
        << t;
  }
}

}  // namespace
