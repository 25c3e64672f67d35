// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

namespace exec {

// Reduces a path lexically, in place: collapses repeated "/", drops "."
// segments, lets ".." eat the segment before it, drops ".." right after the
// root, keeps leading ".." of a relative path and drops a trailing "/". An
// empty result becomes ".". No link is consulted. Returns the new length,
// which is never more than max(length, 1).
std::size_t Reduce_path(char* path, std::size_t length);

// Whether a candidate may be run: its status (links followed) can be read,
// it is not a directory, and some execute bit is set.
bool Is_runnable(const char* path);

// The room the longest candidate of a PATH value needs before it is reduced,
// its NUL included.
std::size_t Longest_candidate(std::string_view path_value);

// Searches the PATH value for "top" and writes the first runnable candidate,
// NUL-terminated, into out. False when no entry gives one.
bool Find_top(std::string_view path_value, std::span<char> out);

}  // namespace exec
