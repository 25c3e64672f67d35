// SPDX-License-Identifier: MIT
// What the zone-file reader makes of every zone file under a directory, and
// of a fixed set of damaged copies of each, at a few fixed instants: one
// line per file and damage, the same on every architecture when the reader
// is exact, so that two builds' outputs compare with diff or cmp.
//   zone_corpus [--times] [--summary] DIR
// Each line is "PATH DAMAGE RESULT": PATH relative to DIR, DAMAGE "as-is" or
// what was changed, RESULT "refused" or 16 hex digits, the FNV-1a hash of
// the readings (--times prints the readings instead). A symbolic link is
// read as what it names when that lies inside DIR, and skipped otherwise.
// The last line sums it all up: "zone_corpus: F files, C cases, R refused,
// digest D", D hashing every line before it as printed without --times.
// --summary prints that line alone.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "exec/zone_file.h"

namespace {

// Before 1901 (outside 32-bit data), the epoch's century, the inserted leap
// second that ended 2016 (in the counting of right/ zones), and past 2038,
// where footer rules govern.
constexpr std::time_t kInstants[] = {-5000000000, -1000000000, 1000000000, 1483228826, 2500000000};
constexpr std::uint32_t kCounts[] = {0,         1,          0x20000000, 0x40000000, 477218589,
                                     858993460, 0x7fffffff, 0x80000000, 0xffffffff};
constexpr unsigned char kVersions[] = {0, '1', '2', '3', '4', 0xC6, 0xFF};
const char* const kCountNames[] = {"isut", "isstd", "leap", "time", "type", "char"};

struct Options {
  bool times = false, summary = false;
};

struct Totals {
  unsigned long files = 0, cases = 0, refused = 0;
  std::uint64_t digest = 14695981039346656037u;
};

std::uint64_t Fnv(std::uint64_t h, const std::string& text) {
  for (char c : text) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211u;
  return h;
}

std::uint32_t Be32(const std::string& b, std::size_t at) {
  std::uint32_t v = 0;
  for (std::size_t i = at; i < at + 4; ++i) v = v << 8 | static_cast<unsigned char>(b[i]);
  return v;
}

void Put32(std::string& b, std::size_t at, std::uint32_t v) {
  for (std::size_t i = 0; i < 4; ++i) b[at + i] = static_cast<char>(v >> (24 - 8 * i) & 0xff);
}

// The length of the data block after the header at `at`, in 64 bits
// whatever the reader under test does.
std::uint64_t Block_size(const std::string& b, std::size_t at, std::uint64_t time_size) {
  const auto count = [&](std::size_t i) -> std::uint64_t { return Be32(b, at + 20 + 4 * i); };
  return count(3) * (time_size + 1) + count(4) * 6 + count(5) + count(2) * (time_size + 4) +
         count(1) + count(0);
}

struct Damage {
  std::string name, bytes;
};

std::string Hex(std::uint64_t v, int digits) {
  char s[24];
  std::snprintf(s, sizeof s, "%0*llx", digits, static_cast<unsigned long long>(v));
  return s;
}

// The fixed damages of a file: every count of each header set to each edge
// value, the version byte set to each, cuts at the layout's seams, and bytes
// of the footer flipped.
std::vector<Damage> Damages(const std::string& file) {
  std::vector<Damage> out = {{"as-is", file}};
  const std::size_t size = file.size();
  if (size < 44) return out;
  std::vector<std::size_t> headers = {0};
  // Where the second header and the footer are, when the first header's
  // counts fit in the file (as in any file a reader accepts).
  std::size_t second = 0, footer = 0;
  if (const std::uint64_t at = 44 + Block_size(file, 0, 4);
      at + 44 <= size && file.compare(static_cast<std::size_t>(at), 4, "TZif") == 0) {
    second = static_cast<std::size_t>(at);
    headers.push_back(second);
    if (const std::uint64_t end = second + 44 + Block_size(file, second, 8);
        end < size && file[static_cast<std::size_t>(end)] == '\n') {
      footer = static_cast<std::size_t>(end);
    }
  }
  for (std::size_t h = 0; h < headers.size(); ++h) {
    for (std::size_t field = 0; field < 6; ++field) {
      for (std::uint32_t value : kCounts) {
        Damage d{
            "h" + std::to_string(h + 1) + "." + kCountNames[field] + "=" + std::to_string(value),
            file};
        Put32(d.bytes, headers[h] + 20 + 4 * field, value);
        out.push_back(d);
      }
    }
  }
  for (unsigned char v : kVersions) {
    Damage d{"version=0x" + Hex(v, 2), file};
    d.bytes[4] = static_cast<char>(v);
    out.push_back(d);
  }
  std::vector<std::size_t> cuts = {4, 43, 44};
  if (second != 0) {
    for (std::size_t cut : {44 + (second - 44) / 2, second, second + 44}) cuts.push_back(cut);
  }
  if (footer != 0) cuts.push_back(footer);
  cuts.push_back(size - 1);
  std::sort(cuts.begin(), cuts.end());
  cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
  for (std::size_t cut : cuts) {
    if (cut < size) out.push_back({"cut=" + std::to_string(cut), file.substr(0, cut)});
  }
  if (footer != 0) {
    const std::size_t end = file.find('\n', footer + 1);
    const std::size_t last = end == std::string::npos ? size - 1 : end;
    const std::size_t middle = (footer + last + 1) / 2;
    for (auto [at, mask] : {std::pair{footer, 0xffu}, std::pair{middle, 0x01u},
                            std::pair{middle, 0x80u}, std::pair{last, 0xffu}}) {
      Damage d{"flip=" + std::to_string(at) + "^0x" + Hex(mask, 2), file};
      d.bytes[at] = static_cast<char>(static_cast<unsigned char>(d.bytes[at]) ^ mask);
      out.push_back(d);
    }
  }
  return out;
}

// The case being read, for a crash to name: what it printed last may stand
// a whole file before it.
char current_case[1024];
std::size_t current_length = 0;

void Name_case(const std::string& path, const std::string& damage) {
  const std::string text = "zone_corpus: crashed reading " + path + " " + damage + "\n";
  current_length = std::min(text.size(), sizeof current_case);
  std::memcpy(current_case, text.data(), current_length);
}

// Returns to the fault, which the default action then ends.
void On_crash(int) {
  if (write(STDERR_FILENO, current_case, current_length) < 0) return;
}

// The readings at every instant, or "refused" when the reader refuses any.
std::string Readings(const std::string& bytes) {
  // An exact copy: a read past its end is one a sanitizer sees.
  const std::vector<unsigned char> data(bytes.begin(), bytes.end());
  std::string text;
  for (std::time_t when : kInstants) {
    std::tm tm;
    if (!exec::Zone_local_time(data, when, tm)) return "refused";
    char s[96];
    std::snprintf(s, sizeof s, "%s%04d-%02d-%02dT%02d:%02d:%02d", text.empty() ? "" : " ",
                  tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
    text += s;
  }
  return text;
}

std::string Read_all(const std::string& path) {
  std::string bytes;
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return bytes;
  char buffer[8192];
  for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) {
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  close(fd);
  return bytes;
}

class Walk {
 public:
  Walk(std::string root, Options options) : root_(std::move(root)), options_(options) {}

  bool Run() {
    real_root_ = Real(root_);
    if (real_root_.empty()) return false;
    Directory(root_, "", {real_root_});
    return true;
  }
  const Totals& totals() const { return totals_; }

 private:
  bool Inside(const std::string& real) const {
    return real == real_root_ || real.compare(0, real_root_.size() + 1, real_root_ + "/") == 0;
  }

  // The real path of what `path` leads to, or "" when a link on the way
  // names a place outside the tree, even one that leads back in (as
  // localtime does through /etc): that place differs from one machine to
  // the next.
  std::string Resolve(std::string path) const {
    for (int hops = 0; hops < 40; ++hops) {
      struct stat st;
      if (lstat(path.c_str(), &st) != 0) return "";
      if (!S_ISLNK(st.st_mode)) {
        const std::string real = Real(path);
        return Inside(real) ? real : "";
      }
      char target[4096];
      const ssize_t n = readlink(path.c_str(), target, sizeof target);
      if (n <= 0 || static_cast<std::size_t>(n) == sizeof target) return "";
      std::string next(target, static_cast<std::size_t>(n));
      if (next[0] != '/') next = path.substr(0, path.rfind('/') + 1) + next;
      // Where the link points, with its directory resolved: the last name
      // is the next link, if it is one.
      const std::size_t slash = next.rfind('/');
      const std::string name = next.substr(slash + 1);
      const std::string directory = Real(slash == 0 ? "/" : next.substr(0, slash));
      if (directory.empty()) return "";
      path = name == "." || name == ".." || name.empty() ? Real(next) : directory + "/" + name;
      if (path.empty() || !Inside(path)) return "";
    }
    return "";
  }

  static std::string Real(const std::string& path) {
    char* resolved = realpath(path.c_str(), nullptr);
    if (resolved == nullptr) return "";
    std::string real = resolved;
    std::free(resolved);
    return real;
  }

  // `walking` holds the real paths of the directories being walked, so that
  // a link back to one of them is not followed round and round.
  void Directory(const std::string& path, const std::string& relative,
                 std::vector<std::string> walking) {
    DIR* dir = opendir(path.c_str());
    if (dir == nullptr) return;
    std::vector<std::string> names;
    while (dirent* e = readdir(dir)) {
      if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) {
        names.emplace_back(e->d_name);
      }
    }
    closedir(dir);
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
      const std::string child = path + "/" + name;
      const std::string child_relative = relative.empty() ? name : relative + "/" + name;
      struct stat st;
      if (lstat(child.c_str(), &st) != 0) continue;
      if (!S_ISLNK(st.st_mode) && !S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode)) continue;
      const std::string real = Resolve(child);
      if (real.empty() || stat(real.c_str(), &st) != 0) continue;
      if (S_ISDIR(st.st_mode)) {
        if (std::find(walking.begin(), walking.end(), real) != walking.end()) continue;
        std::vector<std::string> deeper = walking;
        deeper.push_back(real);
        Directory(child, child_relative, deeper);
      } else if (S_ISREG(st.st_mode)) {
        File(real, child_relative);
      }
    }
  }

  void File(const std::string& path, const std::string& relative) {
    // A file reached again through a link gives what it gave the first time.
    auto known = results_.find(path);
    if (known == results_.end()) {
      const std::string bytes = Read_all(path);
      if (bytes.compare(0, 4, "TZif") != 0) return;
      std::vector<std::pair<std::string, std::string>> results;
      for (const Damage& d : Damages(bytes)) {
        Name_case(relative, d.name);
        results.emplace_back(d.name, Readings(d.bytes));
      }
      known = results_.emplace(path, std::move(results)).first;
    }
    ++totals_.files;
    for (const auto& [damage, readings] : known->second) {
      const bool refused = readings == "refused";
      const std::string shown = refused ? readings : Hex(Fnv(14695981039346656037u, readings), 16);
      const std::string line = relative + " " + damage + " " + shown + "\n";
      totals_.digest = Fnv(totals_.digest, line);
      ++totals_.cases;
      if (refused) ++totals_.refused;
      if (options_.summary) continue;
      std::fputs(
          options_.times ? (relative + " " + damage + " " + readings + "\n").c_str() : line.c_str(),
          stdout);
    }
    // A crash then shows how far the walk got.
    std::fflush(stdout);
  }

  std::string root_, real_root_;
  Options options_;
  Totals totals_;
  std::map<std::string, std::vector<std::pair<std::string, std::string>>> results_;
};

}  // namespace

int main(int argc, char** argv) {
  Options options;
  int i = 1;
  for (; i < argc && argv[i][0] == '-'; ++i) {
    if (std::strcmp(argv[i], "--times") == 0) {
      options.times = true;
    } else if (std::strcmp(argv[i], "--summary") == 0) {
      options.summary = true;
    } else {
      break;
    }
  }
  if (i + 1 != argc) {
    std::fprintf(stderr, "usage: zone_corpus [--times] [--summary] DIR\n");
    return 2;
  }
  struct sigaction crash = {};
  crash.sa_handler = On_crash;
  crash.sa_flags = static_cast<int>(SA_RESETHAND | SA_NODEFER);
  for (int signal : {SIGSEGV, SIGBUS, SIGFPE, SIGILL}) sigaction(signal, &crash, nullptr);
  Walk walk(argv[i], options);
  if (!walk.Run()) {
    std::fprintf(stderr, "zone_corpus: cannot read %s\n", argv[i]);
    return 2;
  }
  const Totals& t = walk.totals();
  std::printf("zone_corpus: %lu files, %lu cases, %lu refused, digest %s\n", t.files, t.cases,
              t.refused, Hex(t.digest, 16).c_str());
  if (t.files == 0) {
    std::fprintf(stderr, "zone_corpus: no zone files under %s\n", argv[i]);
    return 1;
  }
  return 0;
}
