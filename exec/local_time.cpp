// SPDX-License-Identifier: MIT
#include "exec/local_time.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <string_view>

#include "exec/environment.h"
#include "exec/large_buffer.h"
#include "exec/retry.h"
#include "exec/zone_file.h"

namespace exec {
namespace {

constexpr std::array<std::string_view, 3> kZoneDirectories = {
    "/usr/share/zoneinfo/", "/usr/share/lib/zoneinfo/", "/usr/lib/locale/TZ/"};
constexpr off_t kMaxZoneFileBytes = 1 << 20;

// Copies prefix + name into out as a C string; false when it does not fit.
bool Join(std::string_view prefix, std::string_view name, std::span<char> out) {
  if (prefix.size() + name.size() >= out.size()) return false;
  std::memcpy(out.data(), prefix.data(), prefix.size());
  std::memcpy(out.data() + prefix.size(), name.data(), name.size());
  out[prefix.size() + name.size()] = '\0';
  return true;
}

// The zone file last read by Load_zone_file. Read, not mapped: a file cut
// short by another process while it is read must not end the program by
// SIGBUS. Most of the buffer is never touched.
RUNTOP_LARGE_BUFFER unsigned char zone_bytes[kMaxZoneFileBytes + 1];
std::size_t zone_size = 0;

// A version 1 header alone is 44 bytes; a file that claims fewer cannot be
// a zone file. That turns down the pseudo-files of /proc as well, which
// claim no size at all, and which reading can consume (/proc/kmsg hands
// each kernel log record to one reader only). sysfs attributes claim a
// page (4096 bytes) and pass this check; they do not start with the magic,
// and reading one changes nothing.
constexpr off_t kMinZoneFileBytes = 44;

bool Could_be_zone_file(const struct stat& st) {
  return S_ISREG(st.st_mode) && st.st_size >= kMinZoneFileBytes && st.st_size <= kMaxZoneFileBytes;
}

bool Same_file(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// PROC_SUPER_MAGIC, from statfs(2).
constexpr unsigned long long kProcSuperMagic = 0x9fa0;

// Whether /proc/self/fd is procfs, whose entries reach this process's own
// open files. Anything else there (a tmpfs mounted on /proc) may hold a FIFO
// or another file under that name. Asked once: a report may try three
// candidates.
bool Own_descriptors_in_proc() {
  static int answer = -1;
  if (answer < 0) {
    struct statfs fs;
    answer = Retry_interrupted([&] { return statfs("/proc/self/fd", &fs); }) == 0 &&
             static_cast<unsigned long long>(fs.f_type) == kProcSuperMagic;
  }
  return answer == 1;
}

// Opens for reading the very file that `located` (an O_PATH handle) names,
// through procfs, so that no change to the path since it was located can
// bring another file in.
int Reopen_for_reading(int located) {
  char link[32];
  Text_buffer name(link, sizeof link);
  name.Add("/proc/self/fd/");
  name.Add_decimal(located);
  name.Add('\0');
  return Retry_interrupted(
      [&] { return open(link, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY); });
}

// The candidate's handle for reading, once its status shows it could be a
// zone file (into `status`), or -1. Its type and size are learnt before it
// is opened for reading, since merely opening some devices has effects (a
// watchdog is armed, a tape rewinds) and opening a FIFO wakes its writer.
// An O_PATH handle learns them and opens nothing. Where /proc/self/fd is
// procfs, the file is then opened through that handle, and nothing but the
// file checked is opened. Elsewhere, or where that open finds no descriptor
// free (the handle may hold the last one), the handle is closed and the
// path opened again; the caller reads it only if it is the file checked, so
// a device or FIFO swapped in between is opened, though never read, and
// otherwise locates the path again.
int Open_zone_candidate(const char* path, struct stat& status) {
  const int located = Retry_interrupted([&] { return open(path, O_PATH | O_CLOEXEC); });
  if (located < 0) return -1;
  int fd = -1;
  bool by_path = false;
  if (fstat(located, &status) == 0 && Could_be_zone_file(status)) {
    if (Own_descriptors_in_proc()) {
      fd = Reopen_for_reading(located);
      by_path = fd < 0 && (errno == EMFILE || errno == ENFILE);
    } else {
      by_path = true;
    }
  }
  close(located);
  if (by_path) {
    fd =
        Retry_interrupted([&] { return open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY); });
  }
  return fd;
}

}  // namespace

// Where the path is opened again, a zone file renamed over it after it was
// located (as a package upgrade installs one) is reached in place of the
// file checked: it is then located and checked in its turn, and read if it
// is the file the next open reaches. This many tries in all, so that a path
// that keeps changing ends in UTC.
constexpr int kZoneFileTries = 3;

// The file read is checked again to be the one located (what makes a path
// opened again safe to read), and no read asks for more than its size and
// one byte to see that it grew.
bool Load_zone_file(const char* path) {
  struct stat located, opened;
  int fd = -1;
  for (int tries = 0; fd < 0 && tries < kZoneFileTries; ++tries) {
    fd = Open_zone_candidate(path, located);
    if (fd < 0) return false;
    if (fstat(fd, &opened) != 0) {
      close(fd);
      return false;
    }
    if (!Same_file(opened, located)) {
      close(fd);  // opened, never read: another file, maybe a FIFO or a device
      fd = -1;
    }
  }
  if (fd < 0) return false;
  bool ok = Could_be_zone_file(opened);
  const std::size_t expected = ok ? static_cast<std::size_t>(opened.st_size) : 0;
  std::size_t size = 0;
  while (ok && size <= expected) {
    const ssize_t n =
        Retry_interrupted([&] { return read(fd, zone_bytes + size, expected + 1 - size); });
    if (n <= 0) {
      ok = n == 0;
      break;
    }
    size += static_cast<std::size_t>(n);
  }
  close(fd);
  // Whatever was read is judged on its own: a file that grew while it was
  // read is refused, one cut short is parsed as far as it is consistent.
  zone_size = size;
  return ok && size <= expected && size >= 4 && std::memcmp(zone_bytes, "TZif", 4) == 0;
}

bool Choose_zone_file(const char* tz, Zone_check check, std::span<char> out) {
  if (tz == nullptr) return Join("/etc/localtime", "", out) && check(out.data());
  std::string_view name = tz;
  if (name.empty() || name == "UTC") return false;
  if (name.front() == ':') name.remove_prefix(1);
  if (!name.empty() && name.front() == '/') return Join("", name, out) && check(out.data());
  for (std::string_view directory : kZoneDirectories) {
    if (Join(directory, name, out) && check(out.data())) return true;
  }
  return false;
}

// A stamp after 2038 must come out right on 32-bit targets too.
static_assert(sizeof(std::time_t) == 8, "the clock needs a 64-bit time_t");

std::tm Local_time(std::time_t when, char* const* env) {
  RUNTOP_LARGE_BUFFER static char zone[4096];
  std::tm result;
  // The check that accepts a candidate leaves its contents in zone_bytes.
  if (Choose_zone_file(Env_value(env, "TZ"), Load_zone_file, zone) &&
      Zone_local_time({zone_bytes, zone_size}, when, result)) {
    return result;
  }
  return Utc_time(when);
}

// By arithmetic: the C library's gmtime_r consults TZ itself (for leap
// seconds), which would read the very files that were turned down.
std::tm Utc_time(std::time_t when) {
  constexpr long long kDay = 86400;
  long long days = when / kDay;
  long long seconds = when % kDay;
  if (seconds < 0) {
    seconds += kDay;
    --days;
  }
  // Civil date from days since 1970-01-01, in 400-year eras from 0000-03-01.
  const long long z = days + 719468;
  const long long era = (z >= 0 ? z : z - 146096) / 146097;
  const long long day_of_era = z - era * 146097;
  const long long year_of_era =
      (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
  const long long day_of_year =
      day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  const long long shifted_month = (5 * day_of_year + 2) / 153;  // March is 0
  std::tm result = {};
  result.tm_mday = static_cast<int>(day_of_year - (153 * shifted_month + 2) / 5 + 1);
  result.tm_mon = static_cast<int>(shifted_month < 10 ? shifted_month + 2 : shifted_month - 10);
  result.tm_year = static_cast<int>(year_of_era + era * 400 + (result.tm_mon <= 1 ? 1 : 0) - 1900);
  result.tm_hour = static_cast<int>(seconds / 3600);
  result.tm_min = static_cast<int>(seconds / 60 % 60);
  result.tm_sec = static_cast<int>(seconds % 60);
  return result;
}

void Add_header(Text_buffer& out, const std::tm& time) {
  out.Add_decimal(time.tm_year + 1900LL, 4);
  out.Add('/');
  out.Add_decimal(time.tm_mon + 1, 2);
  out.Add('/');
  out.Add_decimal(time.tm_mday, 2);
  out.Add(' ');
  out.Add_decimal(time.tm_hour, 2);
  out.Add(':');
  out.Add_decimal(time.tm_min, 2);
  out.Add(':');
  out.Add_decimal(time.tm_sec, 2);
  out.Add(' ');
}

}  // namespace exec
