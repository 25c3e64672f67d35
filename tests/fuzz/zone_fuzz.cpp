// SPDX-License-Identifier: MIT
// Choosing a zone file from a TZ value, judging and reading a file's bytes,
// and reading the TZ value as a rule. Input:
// the first line is the TZ value ("\x01" alone: unset), the next byte says
// which candidates exist, the rest is a file's contents.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "exec/local_time.h"
#include "exec/zone_file.h"

namespace {

std::vector<std::string> asked;
unsigned accept_bits = 0;

bool Check(const char* path) {
  asked.emplace_back(path);
  return (accept_bits >> (asked.size() - 1)) & 1u;
}

std::vector<std::string> Model(const char* tz) {
  if (tz == nullptr) return {"/etc/localtime"};
  std::string name = tz;
  if (name.empty() || name == "UTC") return {};
  if (name[0] == ':') name.erase(0, 1);
  if (!name.empty() && name[0] == '/') return {name};
  return {"/usr/share/zoneinfo/" + name, "/usr/share/lib/zoneinfo/" + name,
          "/usr/lib/locale/TZ/" + name};
}

// The bytes a file's counts claim, reckoned apart from the reader and in 64
// bits: a reader that accepts a shorter file has wrapped a size round.
std::uint64_t Claimed(const std::vector<unsigned char>& file) {
  auto block = [&](std::size_t header, std::uint64_t time_size) {
    std::uint64_t counts[6];  // isut, isstd, leap, time, type, char
    for (std::size_t i = 0; i < 6; ++i) {
      counts[i] = 0;
      for (std::size_t at = header + 20 + 4 * i; at < header + 24 + 4 * i; ++at) {
        counts[i] = counts[i] << 8 | file[at];
      }
    }
    return 44 + counts[3] * (time_size + 1) + counts[4] * 6 + counts[5] +
           counts[2] * (time_size + 4) + counts[1] + counts[0];
  };
  if (file.size() < 44) return 44;
  const std::uint64_t first = block(0, 4);
  if (file[4] < '2' || first + 44 > file.size()) return first;
  return first + block(static_cast<std::size_t>(first), 8);
}

struct Reading {
  bool read;
  std::tm tm;
};

Reading Read(const std::vector<unsigned char>& file, std::time_t when) {
  Reading r{};
  r.read = exec::Zone_local_time(file, when, r.tm);
  return r;
}

bool Same(const Reading& a, const Reading& b) {
  return a.read == b.read &&
         (!a.read || (a.tm.tm_year == b.tm.tm_year && a.tm.tm_mon == b.tm.tm_mon &&
                      a.tm.tm_mday == b.tm.tm_mday && a.tm.tm_hour == b.tm.tm_hour &&
                      a.tm.tm_min == b.tm.tm_min && a.tm.tm_sec == b.tm.tm_sec));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  const std::size_t line_end = std::min(input.find('\n'), input.size());
  std::string tz_value = input.substr(0, line_end);
  for (char& c : tz_value) {
    if (c == '\0') c = '0';
  }
  const bool unset = tz_value == "\x01";
  const char* tz = unset ? nullptr : tz_value.c_str();
  accept_bits = line_end + 1 < size ? data[line_end + 1] : 0;
  const std::string bytes = line_end + 2 < size ? input.substr(line_end + 2) : "";

  asked.clear();
  char out[4096];
  const bool chosen = exec::Choose_zone_file(tz, Check, out);
  const std::vector<std::string> model = Model(tz);
  // Asked in order until the first accepted one; chosen is that one.
  std::vector<std::string> expected;
  bool model_chosen = false;
  for (std::size_t i = 0; i < model.size() && !model_chosen; ++i) {
    if (model[i].size() >= sizeof out) continue;  // too long to name: passed over
    expected.push_back(model[i]);
    model_chosen = (accept_bits >> (expected.size() - 1)) & 1u;
  }
  if (asked != expected || chosen != model_chosen) std::abort();
  if (chosen && asked.back() != out) std::abort();

  // Reading any bytes as a zone never goes out of bounds (of a copy of
  // their exact size, which a sanitizer watches), accepts no file shorter
  // than its counts claim, reads a version byte above '2' as '2' and one
  // below as version 1 (whatever the signedness of char), and whatever it
  // gives is a real time of day; a rule text gives a sane offset.
  const std::vector<unsigned char> file(bytes.begin(), bytes.end());
  std::vector<unsigned char> plain_version = file;
  if (file.size() > 4) plain_version[4] = file[4] >= '2' ? '2' : '\0';
  for (std::time_t when : {std::time_t{0}, std::time_t{1797368400}, std::time_t{-2208988800},
                           std::time_t{4102444800}}) {
    const Reading reading = Read(file, when);
    if (reading.read) {
      const std::tm& tm = reading.tm;
      if (tm.tm_mon < 0 || tm.tm_mon > 11 || tm.tm_mday < 1 || tm.tm_mday > 31 || tm.tm_hour < 0 ||
          tm.tm_hour > 23 || tm.tm_min < 0 || tm.tm_min > 59 || tm.tm_sec < 0 || tm.tm_sec > 60) {
        std::abort();
      }
      if (Claimed(file) > file.size()) std::abort();
    }
    if (!Same(reading, Read(plain_version, when))) std::abort();
    long offset;
    if (exec::Rule_offset(tz_value, when, offset) && (offset > 25 * 3600 || offset < -25 * 3600)) {
      std::abort();
    }
  }

  // A file qualifies exactly when it is regular, of 44 bytes (a header) to
  // 1 MiB, and starts with the magic.
  const int fd = memfd_create("zone", MFD_CLOEXEC);
  if (fd < 0) return 0;
  if (write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size())) {
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    const bool ok =
        bytes.size() <= (1u << 20) && bytes.compare(0, 4, "TZif") == 0 && bytes.size() >= 44;
    if (exec::Load_zone_file(path.c_str()) != ok) std::abort();
  }
  close(fd);
  return 0;
}
