// SPDX-License-Identifier: MIT
// The program's own zone-file reader against the C library's, used here as
// an oracle: every zone the system ships, across two centuries and densely
// through two years (one far past the transitions, where footer rules
// govern).
#include "exec/zone_file.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "temp_dir.h"

namespace {

void Zone_files(const std::string& dir, std::vector<std::string>& out) {
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return;
  while (dirent* e = readdir(d)) {
    const std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    const std::string path = dir + "/" + name;
    struct stat st;
    if (stat(path.c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      Zone_files(path, out);
    } else if (test::Read_file(path).rfind("TZif", 0) == 0) {
      out.push_back(path);
    }
  }
  closedir(d);
}

std::vector<std::time_t> Sample_times() {
  std::vector<std::time_t> times;
  const std::time_t year = 31556952;
  for (std::time_t t = -150 * year; t < 130 * year; t += 97 * 86400 + 3607) times.push_back(t);
  // Around two inserted leap seconds, in the counting of zones that keep them.
  for (std::time_t leap : {std::time_t{1435708800}, std::time_t{1483228800}}) {
    for (std::time_t t = leap; t < leap + 40; ++t) times.push_back(t);
  }
  for (std::time_t base :
       {exec::Days_from_civil(2026, 1, 1) * 86400, exec::Days_from_civil(2045, 1, 1) * 86400}) {
    for (std::time_t t = base; t < base + 366 * 86400; t += 12 * 3600 + 61) times.push_back(t);
  }
  return times;
}

// The UTC offset the C library gives at t under the zone in TZ.
long Offset(std::time_t t) {
  std::tm tm;
  localtime_r(&t, &tm);
  return tm.tm_gmtoff;
}

// The samples plus, wherever the offset changes between two neighbours, the
// very second of that change and the one before it, found by the C library.
std::vector<std::time_t> With_transitions(std::vector<std::time_t> times) {
  std::sort(times.begin(), times.end());
  const std::size_t samples = times.size();
  for (std::size_t i = 1; i < samples; ++i) {
    std::time_t before = times[i - 1], after = times[i];
    const long first = Offset(before);
    if (Offset(after) == first) continue;
    while (after - before > 1) {
      const std::time_t mid = before + (after - before) / 2;
      (Offset(mid) == first ? before : after) = mid;
    }
    times.push_back(before);
    times.push_back(after);
  }
  return times;
}

TEST(ZoneFile, AgreesWithTheCLibraryOnEverySystemZone) {
  std::vector<std::string> zones;
  Zone_files("/usr/share/zoneinfo", zones);
  if (zones.empty())
    GTEST_SKIP() << "no zone files in /usr/share/zoneinfo (Debian's tzdata, which "
                    "tools/install-deps installs)";
  const std::vector<std::time_t> times = Sample_times();
  int mismatches = 0;
  for (const std::string& zone : zones) {
    const std::string bytes = test::Read_file(zone);
    setenv("TZ", (":" + zone).c_str(), 1);
    tzset();
    for (std::time_t t : With_transitions(times)) {
      std::tm expected, got;
      ASSERT_NE(localtime_r(&t, &expected), nullptr);
      ASSERT_TRUE(exec::Zone_local_time(
          {reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()}, t, got))
          << zone;
      if (std::tie(got.tm_year, got.tm_mon, got.tm_mday, got.tm_hour, got.tm_min, got.tm_sec) !=
          std::tie(expected.tm_year, expected.tm_mon, expected.tm_mday, expected.tm_hour,
                   expected.tm_min, expected.tm_sec)) {
        if (++mismatches <= 10) {
          char a[64], b[64];
          std::strftime(a, sizeof a, "%Y-%m-%d %H:%M:%S", &got);
          std::strftime(b, sizeof b, "%Y-%m-%d %H:%M:%S", &expected);
          ADD_FAILURE() << zone << " at " << t << ": got " << a << ", the C library says " << b;
        }
      }
    }
  }
  unsetenv("TZ");
  EXPECT_EQ(mismatches, 0) << "over " << zones.size() << " zones";
}

// Offsets within a header of its counts.
constexpr std::size_t kIsUtCount = 20, kIsStdCount = 24, kLeapCount = 28, kTimeCount = 32,
                      kTypeCount = 36, kCharCount = 40;

std::size_t Count(const std::string& zone, std::size_t at) {
  std::size_t v = 0;
  for (std::size_t i = at; i < at + 4; ++i) v = v << 8 | static_cast<unsigned char>(zone[i]);
  return v;
}

// Where a well-formed zone's second header starts.
std::size_t Second_header(const std::string& zone) {
  return 44 + 5 * Count(zone, kTimeCount) + 6 * Count(zone, kTypeCount) + Count(zone, kCharCount) +
         8 * Count(zone, kLeapCount) + Count(zone, kIsStdCount) + Count(zone, kIsUtCount);
}

std::string With_count(std::string zone, std::size_t at, std::uint32_t value) {
  for (std::size_t i = 0; i < 4; ++i) zone[at + i] = static_cast<char>(value >> (24 - 8 * i));
  return zone;
}

std::string With_byte(std::string zone, std::size_t at, unsigned char value) {
  zone[at] = static_cast<char>(value);
  return zone;
}

// Damaged files read alike on every target, whatever the size of
// std::size_t or the signedness of char: refused, or read as stated.
TEST(ZoneFile, MalformedFiles) {
  using Reading = std::array<int, 6>;  // year, month, day, hour, minute, second
  constexpr std::optional<Reading> kRefused;
  const std::string tiny = test::Tiny_zone(3600, "ONE", "ONE-1");
  const std::size_t second = Second_header(tiny);
  // One hour east in its 64-bit data and two in its 32-bit block, so that
  // which block a reader took shows.
  const std::string two_blocks = With_count(tiny, 44, 7200);
  const std::string pyongyang = test::Read_file("/usr/share/zoneinfo/Asia/Pyongyang");
  const bool have_pyongyang = pyongyang.rfind("TZif", 0) == 0;
  struct Row {
    const char* what;
    std::optional<std::string> bytes;  // none where the system lacks the zone it damages
    std::time_t when;
    std::optional<Reading> reading;
  };
  const Row rows[] = {
      {"empty", "", 0, kRefused},
      {"the magic alone", "TZif", 0, kRefused},
      {"a header cut short", tiny.substr(0, 43), 0, kRefused},
      {"data cut short", tiny.substr(0, 60), 0, kRefused},
      {"another magic", "TZjf" + tiny.substr(4), 0, kRefused},
      {"no local time types", With_count(tiny, second + kTypeCount, 0), 0, kRefused},
      // 12 * 2^31 is 0 modulo 2^32: the leap seconds' size wrapped to nothing.
      {"2^31 leap seconds", With_count(tiny, second + kLeapCount, 0x80000000), 1797368400,
       kRefused},
      // So did 8 * 2^31, in the 32-bit block of a real zone.
      {"Asia/Pyongyang with its first leap count's top byte damaged",
       have_pyongyang ? std::optional(With_byte(pyongyang, kLeapCount, 0x80)) : std::nullopt,
       1797368400, kRefused},
      // A version byte above '2' is a later version, not version 1.
      {"version 0xC6", With_byte(two_blocks, 4, 0xC6), 0, Reading{1970, 1, 1, 1, 0, 0}},
      // Last, as where they went wrong they ended the test: 9 * 477218589 and
      // 5 * 858993460 are a few bytes modulo 2^32.
      {"477218589 transitions", With_count(tiny, second + kTimeCount, 477218589), 0, kRefused},
      {"858993460 transitions in a version 1 file",
       With_byte(With_count(tiny, kTimeCount, 858993460), 4, 0), 0, kRefused},
  };
  bool skipped = false;
  for (const Row& row : rows) {
    if (!row.bytes) {
      skipped = true;
      continue;
    }
    std::tm out = {};
    const bool read = exec::Zone_local_time(
        {reinterpret_cast<const unsigned char*>(row.bytes->data()), row.bytes->size()}, row.when,
        out);
    const Reading got = {out.tm_year + 1900, out.tm_mon + 1, out.tm_mday,
                         out.tm_hour,        out.tm_min,     out.tm_sec};
    if (!read) {
      EXPECT_FALSE(row.reading) << row.what << ": refused";
    } else if (!row.reading) {
      ADD_FAILURE() << row.what << ": read as " << testing::PrintToString(got) << ", not refused";
    } else {
      EXPECT_EQ(got, *row.reading) << row.what;
    }
  }
  if (skipped)
    GTEST_SKIP() << "no Asia/Pyongyang in /usr/share/zoneinfo (Debian's tzdata, which "
                    "tools/install-deps installs): its row was not run";
}

TEST(ZoneFile, FooterRules) {
  struct Case {
    const char* rule;
    int year, month, day, hour;  // a UTC time
    long offset;
  };
  const Case cases[] = {
      {"CET-1CEST,M3.5.0,M10.5.0/3", 2026, 1, 15, 12, 3600},
      {"CET-1CEST,M3.5.0,M10.5.0/3", 2026, 7, 15, 12, 7200},
      {"CET-1CEST,M3.5.0,M10.5.0/3", 2026, 3, 29, 0, 3600},  // change at 01:00 UTC
      {"CET-1CEST,M3.5.0,M10.5.0/3", 2026, 3, 29, 1, 7200},
      {"EST5EDT,M3.2.0,M11.1.0", 2026, 11, 1, 5, 4 * -3600},  // 01:00 EDT, still daylight
      {"EST5EDT,M3.2.0,M11.1.0", 2026, 11, 1, 6, 5 * -3600},
      {"AEST-10AEDT,M10.1.0,M4.1.0/3", 2026, 1, 10, 0, 11 * 3600},  // southern summer
      {"AEST-10AEDT,M10.1.0,M4.1.0/3", 2026, 6, 10, 0, 10 * 3600},
      {"<+0330>-3:30", 2026, 6, 1, 0, 3 * 3600 + 1800},
      {"<-03>3<-02>,M3.5.0/-2,M10.5.0/-1", 2026, 7, 1, 0, -2 * 3600},
      {"EST5EDT,0/0,J365/25", 2026, 6, 1, 0, -4 * 3600},  // daylight all year
      {"XXX3YYY,J60/2,J300/2", 2026, 3, 2, 12, -2 * 3600},
      {"XXX3YYY,J60/2,J300/2", 2028, 2, 29, 12, -3 * 3600},  // J60 is 1 March, leap year or not
      {"XXX3YYY,J60/2,J300/2", 2028, 3, 1, 12, -2 * 3600},
      {"XXX3YYY,59/2,J300/2", 2028, 2, 29, 12, -2 * 3600},  // day 59 counts 29 February
      {"EST5EDT", 2026, 7, 1, 12, -4 * 3600},               // no dates: the customary ones
      // Changes of the neighbouring local year that fall in this UTC year,
      // computed by hand (the C library gets these wrong too).
      {"EST5EDT,0/0,J365/25", 2026, 1, 1, 0, -4 * 3600},  // daylight time goes on at New Year
      {"EST5EDT,0/0,J365/25", 2026, 1, 1, 4, -4 * 3600},
      {"EST5EDT,0/0,J365/25", 2028, 1, 1, 2, -4 * 3600},
      {"<+13>-13<+14>,0/0,J365/25", 2026, 12, 31, 12, 14 * 3600},
      {"<+13>-13<+14>,0/0,J365/25", 2026, 12, 31, 23, 14 * 3600},
      {"<+13>-13<+14>,J1/0,M10.1.0", 2026, 12, 31, 10, 13 * 3600},  // 2027 starts at 11:00
      {"<+13>-13<+14>,J1/0,M10.1.0", 2026, 12, 31, 11, 14 * 3600},
      {"<-10>10<-09>,M3.2.0,J365/23", 2027, 1, 1, 7, -9 * 3600},  // 2026 ends at 08:00
      {"<-10>10<-09>,M3.2.0,J365/23", 2027, 1, 1, 8, -10 * 3600},
  };
  for (const Case& c : cases) {
    const std::time_t t = exec::Days_from_civil(c.year, static_cast<unsigned>(c.month),
                                                static_cast<unsigned>(c.day)) *
                              86400 +
                          c.hour * 3600;
    long offset = 0;
    ASSERT_TRUE(exec::Rule_offset(c.rule, t, offset)) << c.rule;
    EXPECT_EQ(offset, c.offset) << c.rule << " " << c.year << "-" << c.month << "-" << c.day;
  }
  long offset;
  for (const char* bad :
       {"", "C", "CET", "CET-1CEST,M3.5.0", "CET-1CEST,M13.5.0,M10.5.0", "<AB-1"}) {
    EXPECT_FALSE(exec::Rule_offset(bad, 0, offset)) << bad;
  }
}

}  // namespace

namespace {

TEST(ZoneFile, InsertedLeapSecondShowsAsSixty) {
  const std::string bytes = test::Read_file("/usr/share/zoneinfo/right/UTC");
  if (bytes.rfind("TZif", 0) != 0)
    GTEST_SKIP() << "no right/UTC zone in /usr/share/zoneinfo (Debian 12's tzdata, or from "
                    "Debian 13 on tzdata-legacy, which tools/install-deps installs)";
  // 2016-12-31 23:59:60 UTC, counting the 26 leap seconds inserted before it.
  std::tm out;
  ASSERT_TRUE(exec::Zone_local_time(
      {reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()}, 1483228800 + 26, out));
  EXPECT_EQ(std::tie(out.tm_year, out.tm_mon, out.tm_mday, out.tm_hour, out.tm_min, out.tm_sec),
            std::make_tuple(116, 11, 31, 23, 59, 60));
}

}  // namespace
