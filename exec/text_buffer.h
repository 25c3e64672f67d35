// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <string_view>

namespace exec {

// Appends text to a fixed buffer owned by the caller and drops whatever does
// not fit. It touches nothing but that buffer, so signal handlers may use it.
class Text_buffer {
 public:
  constexpr Text_buffer(char* data, std::size_t size) : data_(data), size_(size) {}

  constexpr void Add(std::string_view text) {
    for (char c : text) Add(c);
  }
  constexpr void Add(char c) {
    if (used_ < size_) data_[used_++] = c;
  }
  // Text with each control byte (below 0x20, and 0x7f) written as \xHH, so
  // that a path can neither break the report's lines nor reach a terminal
  // as an escape sequence. Every other byte is written as it is.
  constexpr void Add_escaped(std::string_view text) {
    constexpr char kHex[] = "0123456789abcdef";
    for (char c : text) {
      const auto byte = static_cast<unsigned char>(c);
      if (byte >= 0x20 && byte != 0x7f) {
        Add(c);
        continue;
      }
      Add('\\');
      Add('x');
      Add(kHex[byte >> 4]);
      Add(kHex[byte & 0xf]);
    }
  }
  // n in decimal, zero-padded to at least min_digits digits.
  constexpr void Add_decimal(long long n, int min_digits = 1) {
    unsigned long long u =
        n < 0 ? 0ULL - static_cast<unsigned long long>(n) : static_cast<unsigned long long>(n);
    char digits[24];
    int count = 0;
    do {
      digits[count++] = static_cast<char>('0' + u % 10);
      u /= 10;
    } while (u != 0);
    if (n < 0) Add('-');
    for (int i = count; i < min_digits; ++i) Add('0');
    while (count > 0) Add(digits[--count]);
  }

  constexpr std::string_view View() const { return {data_, used_}; }

 private:
  char* data_;
  std::size_t size_;
  std::size_t used_ = 0;
};

}  // namespace exec
