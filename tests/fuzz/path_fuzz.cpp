// SPDX-License-Identifier: MIT
// Lexical reduction and the PATH search, checked against a plain
// segment-stack model of the same rules.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "exec/lookup.h"

namespace {

// Empty and "." segments drop out and ".." pops the segment before it, so "a/./b/../c" becomes
// "a/c".
std::string Model(std::string_view path) {
  const bool rooted = !path.empty() && path[0] == '/';
  std::vector<std::string_view> kept;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view segment = path.substr(start, end - start);
    if (segment.empty() || segment == ".") {
    } else if (segment == "..") {
      // A ".." already on the stack can't be cancelled, so "../.." keeps both. In a rooted path a
      // ".." with nothing to pop is dropped: "/../x" gives "/x".
      if (!kept.empty() && kept.back() != "..") {
        kept.pop_back();
      } else if (!rooted) {
        kept.push_back(segment);
      }
    } else {
      kept.push_back(segment);
    }
    start = end + 1;
  }
  std::string out = rooted ? "/" : "";
  for (std::size_t i = 0; i < kept.size(); ++i) {
    if (i > 0) out += '/';
    out += kept[i];
  }
  // "a/.." leaves nothing on the stack and so becomes ".".
  return out.empty() ? "." : out;
}

std::string Reduce(std::string path) {
  path.push_back('\0');
  const std::size_t n = exec::Reduce_path(path.data(), path.size() - 1);
  // The result may not outgrow the input, except that an empty path takes one byte for ".".
  if (n > std::max<std::size_t>(path.size() - 1, 1)) std::abort();
  return path.substr(0, n);
}

void Check_reduced(const std::string& r) {
  if (r.empty() || r.find("//") != std::string::npos) std::abort();
  if (r != "/" && r.back() == '/') std::abort();
  // The size test keeps r.size() - 2 from wrapping on a one-character result.
  if (r.find("/./") != std::string::npos || r.rfind("./", 0) == 0 ||
      (r.size() > 2 && r.compare(r.size() - 2, 2, "/.") == 0)) {
    std::abort();
  }
  // Only rooted results are held to this; a relative one may keep its leading "..".
  if (r[0] == '/' &&
      (r == "/.." || r.rfind("/../", 0) == 0 || r.find("/../") != std::string::npos)) {
    std::abort();
  }
}

}  // namespace

// The same bytes serve twice, first as a single path and then as a colon-separated search list.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string input(reinterpret_cast<const char*>(data), size);
  for (char& c : input) {
    if (c == '\0') c = '/';
  }
  const std::string reduced = Reduce(input);
  if (reduced != Model(input)) std::abort();
  Check_reduced(reduced);
  if (Reduce(reduced) != reduced) std::abort();  // reducing twice changes nothing

  // The search itself: whatever it picks is one entry's candidate, reduced.
  if (size < 512) {
    char out[4096];
    if (exec::Find_top(input, out)) {
      const std::string chosen = out;
      if (Reduce(chosen) != chosen) std::abort();
      bool from_an_entry = false;
      std::size_t start = 0;
      // With <=, the empty entry after a trailing colon is tried too: "a:" yields "a" and "", the
      // latter giving "top".
      while (start <= input.size() && !from_an_entry) {
        std::size_t end = input.find(':', start);
        if (end == std::string::npos) end = input.size();
        std::string entry = input.substr(start, end - start);
        if (entry.empty()) entry = ".";
        // A match with any entry passes, not just the first.
        from_an_entry = Model(entry + "/top") == chosen;
        start = end + 1;
      }
      if (!from_an_entry) std::abort();
    }
  }
  return 0;
}
