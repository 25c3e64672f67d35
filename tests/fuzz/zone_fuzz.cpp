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

  // Reading any bytes as a zone never goes out of bounds, and whatever it
  // gives is a real time of day; a rule text gives a sane offset.
  for (std::time_t when : {std::time_t{0}, std::time_t{1797368400}, std::time_t{-2208988800},
                           std::time_t{4102444800}}) {
    std::tm tm;
    if (exec::Zone_local_time({reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()},
                              when, tm)) {
      if (tm.tm_mon < 0 || tm.tm_mon > 11 || tm.tm_mday < 1 || tm.tm_mday > 31 || tm.tm_hour < 0 ||
          tm.tm_hour > 23 || tm.tm_min < 0 || tm.tm_min > 59 || tm.tm_sec < 0 || tm.tm_sec > 60) {
        std::abort();
      }
    }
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
