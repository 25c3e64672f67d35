// SPDX-License-Identifier: MIT
#include "exec/zone_file.h"

#include <cstdint>
#include <limits>
#include <utility>

#include "exec/local_time.h"

namespace exec {
namespace {

// ---- the footer rule ------------------------------------------------------

struct Rule_date {
  char kind = 'M';  // 'J': Julian day 1-365 without Feb 29; 'D': day 0-365; 'M': month.week.day
  int day = 0, week = 0, month = 0;
  long time = 2 * 3600;  // local time of day of the change, seconds
};

struct Rule {
  long std_offset = 0;  // seconds east of UTC
  bool has_dst = false;
  long dst_offset = 0;
  Rule_date start, end;
};

class Rule_parser {
 public:
  explicit Rule_parser(std::string_view text) : s_(text) {}

  bool Parse(Rule& rule) {
    long west;
    if (!Name() || !Offset(west, 24)) return false;
    rule.std_offset = -west;
    if (Done()) return true;
    if (!Name()) return false;
    rule.has_dst = true;
    rule.dst_offset = rule.std_offset + 3600;
    if (!Done() && Peek() != ',') {
      if (!Offset(west, 24)) return false;
      rule.dst_offset = -west;
    }
    if (Done()) {
      // No dates given: the customary United States rules.
      rule.start = {'M', 0, 2, 3, 7200};
      rule.end = {'M', 0, 1, 11, 7200};
      return true;
    }
    return Take(',') && Date(rule.start) && Take(',') && Date(rule.end) && Done();
  }

 private:
  bool Done() const { return i_ == s_.size(); }
  char Peek() const { return Done() ? '\0' : s_[i_]; }
  bool Take(char c) {
    if (Peek() != c) return false;
    ++i_;
    return true;
  }
  static bool Digit(char c) { return c >= '0' && c <= '9'; }
  static bool Alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

  bool Name() {
    const std::size_t from = i_;
    if (Take('<')) {
      while (!Done() && Peek() != '>') ++i_;
      return Take('>') && i_ - from >= 3;
    }
    while (Alpha(Peek())) ++i_;
    return i_ - from >= 3;
  }

  bool Number(long& value, long max) {
    if (!Digit(Peek())) return false;
    value = 0;
    while (Digit(Peek())) {
      value = value * 10 + (s_[i_++] - '0');
      if (value > max) return false;
    }
    return true;
  }

  // [+-]hh[:mm[:ss]] in seconds; hours up to max_hours.
  bool Offset(long& seconds, long max_hours) {
    long sign = 1;
    if (Take('-')) {
      sign = -1;
    } else {
      Take('+');
    }
    long hours, minutes = 0, secs = 0;
    if (!Number(hours, max_hours)) return false;
    if (Take(':') && (!Number(minutes, 59) || (Take(':') && !Number(secs, 59)))) return false;
    seconds = sign * (hours * 3600 + minutes * 60 + secs);
    return true;
  }

  bool Date(Rule_date& date) {
    long a, b, c;
    if (Take('J')) {
      if (!Number(a, 365) || a < 1) return false;
      date = {'J', static_cast<int>(a), 0, 0, 7200};
    } else if (Take('M')) {
      if (!Number(a, 12) || a < 1 || !Take('.') || !Number(b, 5) || b < 1 || !Take('.') ||
          !Number(c, 6)) {
        return false;
      }
      date = {'M', static_cast<int>(c), static_cast<int>(b), static_cast<int>(a), 7200};
    } else {
      if (!Number(a, 365)) return false;
      date = {'D', static_cast<int>(a), 0, 0, 7200};
    }
    return !Take('/') || Offset(date.time, 167);
  }

  std::string_view s_;
  std::size_t i_ = 0;
};

bool Leap_year(long long y) { return y % 4 == 0 && (y % 100 != 0 || y % 400 == 0); }

// Seconds from the epoch to local midnight (in the rule's terms) of the day
// the date names in `year`.
long long Day_start(long long year, const Rule_date& date) {
  long long days = Days_from_civil(year, 1, 1);
  if (date.kind == 'J') {
    days += date.day - 1 + (Leap_year(year) && date.day >= 60 ? 1 : 0);
  } else if (date.kind == 'D') {
    days += date.day;
  } else {
    static constexpr int kMonthDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const long long first = Days_from_civil(year, static_cast<unsigned>(date.month), 1);
    const int first_weekday = static_cast<int>(((first + 4) % 7 + 7) % 7);  // 1970-01-01: Thursday
    int day = (date.day - first_weekday + 7) % 7 + 7 * (date.week - 1);
    const int length = kMonthDays[date.month - 1] + (date.month == 2 && Leap_year(year) ? 1 : 0);
    while (day >= length) day -= 7;
    days = first + day;
  }
  return days * 86400;
}

// The instant (UTC) at which a change of `date` happens in `year`, given the
// offset in force just before it.
long long Change_at(long long year, const Rule_date& date, long offset_before) {
  return Day_start(year, date) + date.time - offset_before;
}

long Offset_at(const Rule& rule, std::time_t when) {
  if (!rule.has_dst) return rule.std_offset;
  // The latest change at or before `when` decides. A local year's changes
  // can fall in the neighbouring UTC year (a rule's times run from -167 to
  // +167 hours), so the years on either side are asked too. Each change
  // happens at a local time: the start in standard time, the end in
  // daylight time. Changes at one instant count in the order of the years,
  // and within a year in the order of their own instants (start first when
  // they coincide), so daylight time that ends as the next year's begins
  // goes on.
  const long long year = Utc_time(when).tm_year + 1900LL;
  constexpr long long kNone = std::numeric_limits<long long>::min();
  bool dst = false;
  long long latest = kNone;
  for (long long y = year - 1; y <= year + 1; ++y) {
    const long long start = Change_at(y, rule.start, rule.std_offset);
    const long long end = Change_at(y, rule.end, rule.dst_offset);
    const bool start_first = start <= end;
    const long long first = start_first ? start : end;
    const long long second = start_first ? end : start;
    for (const auto& [at, is_start] :
         {std::pair{first, start_first}, std::pair{second, !start_first}}) {
      if (at <= when && at >= latest) {
        latest = at;
        dst = is_start;
      }
    }
  }
  if (latest == kNone) {
    // Before every change asked about: in the state that the earliest
    // year's first change leaves.
    const long long start = Change_at(year - 1, rule.start, rule.std_offset);
    const long long end = Change_at(year - 1, rule.end, rule.dst_offset);
    dst = start > end;
  }
  return dst ? rule.dst_offset : rule.std_offset;
}

// ---- the file -------------------------------------------------------------

// The counts are each up to 2^32 - 1, so the sizes they give are worked out
// in 64 bits: in std::size_t a 32-bit target would wrap them round to a few
// bytes and pass the bounds check.
struct Header {
  unsigned char version;  // unsigned whatever char is: 0xC6 is a later version everywhere
  std::uint32_t isut, isstd, leap, time, type, chars;
};

class Reader {
 public:
  explicit Reader(std::span<const unsigned char> data) : data_(data) {}
  bool Has(std::uint64_t n) const { return n <= data_.size() - pos_; }
  std::size_t pos() const { return pos_; }
  // Only past what Has has vouched for, which fits in the file.
  void Skip(std::uint64_t n) { pos_ += static_cast<std::size_t>(n); }
  const unsigned char* Here() const { return data_.data() + pos_; }

  bool Read_header(Header& h) {
    if (!Has(44) || Here()[0] != 'T' || Here()[1] != 'Z' || Here()[2] != 'i' || Here()[3] != 'f') {
      return false;
    }
    h.version = Here()[4];
    const unsigned char* counts = Here() + 20;
    std::uint32_t* fields[] = {&h.isut, &h.isstd, &h.leap, &h.time, &h.type, &h.chars};
    for (std::uint32_t* f : fields) {
      *f = Be32(counts);
      counts += 4;
    }
    Skip(44);
    return true;
  }

  static std::uint32_t Be32(const unsigned char* p) {
    return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
  }
  static std::int64_t Time(const unsigned char* p, std::size_t size) {
    if (size == 4) return static_cast<std::int32_t>(Be32(p));
    return static_cast<std::int64_t>(std::uint64_t{Be32(p)} << 32 | Be32(p + 4));
  }

 private:
  std::span<const unsigned char> data_;
  std::size_t pos_ = 0;
};

// At most 30 * (2^32 - 1): no count can wrap it.
std::uint64_t Block_size(const Header& h, std::uint64_t time_size) {
  return std::uint64_t{h.time} * (time_size + 1) + std::uint64_t{h.type} * 6 + h.chars +
         std::uint64_t{h.leap} * (time_size + 4) + h.isstd + h.isut;
}

}  // namespace

long long Days_from_civil(long long year, unsigned month, unsigned day) {
  year -= month <= 2 ? 1 : 0;
  const long long era = (year >= 0 ? year : year - 399) / 400;
  const long long year_of_era = year - era * 400;
  const long long day_of_year = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
  const long long day_of_era =
      year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  return era * 146097 + day_of_era - 719468;
}

bool Rule_offset(std::string_view text, std::time_t when, long& offset) {
  Rule rule;
  if (!Rule_parser(text).Parse(rule)) return false;
  offset = Offset_at(rule, when);
  return true;
}

bool Zone_local_time(std::span<const unsigned char> file, std::time_t when, std::tm& out) {
  Reader r(file);
  Header h;
  if (!r.Read_header(h)) return false;
  std::size_t time_size = 4;
  // Versions after 2 keep its layout, so every byte from '2' up reads as one.
  if (h.version >= '2') {
    // The 32-bit block is only for old readers: skip to the 64-bit one.
    const std::uint64_t old_block = Block_size(h, 4);
    if (!r.Has(old_block)) return false;
    r.Skip(old_block);
    if (!r.Read_header(h)) return false;
    time_size = 8;
  }
  if (h.type == 0 || !r.Has(Block_size(h, time_size))) return false;
  // From here on every offset lies inside the file, so std::size_t holds it.
  const unsigned char* times = r.Here();
  const unsigned char* indices = times + std::size_t{h.time} * time_size;
  const unsigned char* types = indices + h.time;
  const unsigned char* leaps = types + std::size_t{h.type} * 6 + h.chars;
  r.Skip(Block_size(h, time_size));

  std::string_view footer;
  if (time_size == 8 && r.Has(1) && r.Here()[0] == '\n') {
    const char* start = reinterpret_cast<const char*>(r.Here()) + 1;
    const std::size_t left = file.size() - r.pos() - 1;
    const std::string_view rest(start, left);
    const std::size_t end = rest.find('\n');
    if (end != std::string_view::npos) footer = rest.substr(0, end);
  }

  for (std::uint32_t i = 0; i < h.time; ++i) {
    if (indices[i] >= h.type) return false;
    if (i > 0 && Reader::Time(times + i * time_size, time_size) <=
                     Reader::Time(times + (i - 1) * time_size, time_size)) {
      return false;
    }
  }

  // Leap seconds: the last correction in force, and whether `when` is the
  // inserted second itself (shown as :60).
  std::int64_t correction = 0;
  bool inserted = false;
  const std::size_t leap_size = time_size + 4;
  for (std::uint32_t i = h.leap; i-- > 0;) {
    const unsigned char* leap = leaps + i * leap_size;
    const std::int64_t at = Reader::Time(leap, time_size);
    if (when >= at) {
      correction = static_cast<std::int32_t>(Reader::Be32(leap + time_size));
      const std::int64_t before =
          i == 0 ? 0 : static_cast<std::int32_t>(Reader::Be32(leap - leap_size + time_size));
      inserted = when == at && correction > before;
      break;
    }
  }

  long offset;
  auto type_offset = [&](std::size_t type) {
    return static_cast<long>(static_cast<std::int32_t>(Reader::Be32(types + type * 6)));
  };
  const std::int64_t last =
      h.time == 0 ? 0 : Reader::Time(times + (h.time - 1) * time_size, time_size);
  if (h.time == 0 || when < Reader::Time(times, time_size)) {
    if (!(h.time == 0 && !footer.empty() && Rule_offset(footer, when, offset)))
      offset = type_offset(0);
  } else if (when >= last && !footer.empty() && Rule_offset(footer, when, offset)) {
  } else {
    std::uint32_t lo = 0, hi = h.time;  // the last transition at or before `when`
    while (hi - lo > 1) {
      const std::uint32_t mid = lo + (hi - lo) / 2;
      if (Reader::Time(times + mid * time_size, time_size) <= when) {
        lo = mid;
      } else {
        hi = mid;
      }
    }
    offset = type_offset(indices[lo]);
  }
  out = Utc_time(when - correction + offset);
  if (inserted) out.tm_sec += 1;
  return true;
}

}  // namespace exec
