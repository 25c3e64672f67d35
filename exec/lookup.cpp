// SPDX-License-Identifier: MIT
#include "exec/lookup.h"

#include <sys/stat.h>

#include <cstring>

#include "exec/retry.h"

namespace exec {

std::size_t Reduce_path(char* p, std::size_t n) {
  const bool rooted = n > 0 && p[0] == '/';
  std::size_t r = rooted ? 1 : 0;  // next byte to read
  std::size_t w = r;               // next byte to write; never passes r
  std::size_t floor = w;           // ".." may not back up past here
  auto segment_ends = [&](std::size_t i) { return i == n || p[i] == '/'; };
  while (r < n) {
    if (p[r] == '/' || (p[r] == '.' && segment_ends(r + 1))) {
      ++r;  // a separator, or a "." segment
    } else if (p[r] == '.' && p[r + 1] == '.' && segment_ends(r + 2)) {
      r += 2;
      if (w > floor) {
        --w;
        while (w > floor && p[w] != '/') --w;
      } else if (!rooted) {
        if (w > 0) p[w++] = '/';
        p[w++] = '.';
        p[w++] = '.';
        floor = w;
      }
    } else {
      if (w != (rooted ? 1u : 0u)) p[w++] = '/';
      while (r < n && p[r] != '/') p[w++] = p[r++];
    }
  }
  if (w == 0) p[w++] = '.';
  return w;
}

// A status read must not fail with EOVERFLOW on a large file or a 64-bit
// inode number (XFS, overlayfs), on 32-bit targets too.
static_assert(sizeof(off_t) == 8 && sizeof(ino_t) == 8,
              "status reads need 64-bit sizes and inodes");

bool Is_runnable(const char* path) {
  struct stat st;
  const int rc = Retry_interrupted([&] { return stat(path, &st); });
  return rc == 0 && !S_ISDIR(st.st_mode) && (st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) != 0;
}

std::size_t Longest_candidate(std::string_view path_value) {
  std::size_t longest = 1;  // an empty entry stands for "."
  for (;;) {
    const std::size_t colon = path_value.find(':');
    const std::size_t length = colon == std::string_view::npos ? path_value.size() : colon;
    if (length > longest) longest = length;
    if (colon == std::string_view::npos) return longest + sizeof "/top";
    path_value.remove_prefix(colon + 1);
  }
}

bool Find_top(std::string_view path_value, std::span<char> out) {
  constexpr std::string_view kSuffix = "/top";
  if (path_value.empty()) return false;
  for (;;) {
    const std::size_t colon = path_value.find(':');
    std::string_view entry = path_value.substr(0, colon);
    if (entry.empty()) entry = ".";
    // A candidate that cannot fit here is longer than any path the system
    // would accept; passing over it is what a failed status read would do.
    if (entry.size() + kSuffix.size() < out.size()) {
      std::memcpy(out.data(), entry.data(), entry.size());
      std::memcpy(out.data() + entry.size(), kSuffix.data(), kSuffix.size());
      const std::size_t length = Reduce_path(out.data(), entry.size() + kSuffix.size());
      out[length] = '\0';
      if (Is_runnable(out.data())) return true;
    }
    if (colon == std::string_view::npos) return false;
    path_value.remove_prefix(colon + 1);
  }
}

}  // namespace exec
