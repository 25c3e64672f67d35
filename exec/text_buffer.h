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
  // Text written so that it can be read back to its bytes and is safe on a
  // terminal: a backslash as "\\"; each byte of a control character (below
  // 0x20, 0x7f, and U+0080 to U+009F in UTF-8) and each byte that is not
  // part of well-formed UTF-8 as \xHH; everything else, printable UTF-8
  // included, as it is. So a path can neither break the report's lines nor
  // reach a terminal as an escape sequence.
  constexpr void Add_escaped(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
      const auto byte = static_cast<unsigned char>(text[i]);
      if (byte == '\\') {
        Add("\\\\");
        ++i;
        continue;
      }
      const std::string_view rest(text.data() + i, text.size() - i);
      const std::size_t length = Utf8_length(rest);
      const bool control =
          byte < 0x20 || byte == 0x7f ||
          (length == 2 && byte == 0xc2 && static_cast<unsigned char>(rest[1]) < 0xa0);
      if (length != 0 && !control) {
        Add(rest.substr(0, length));
        i += length;
        continue;
      }
      // A malformed sequence is written a byte at a time, resuming at the
      // byte after its first.
      const std::size_t escaped = length == 0 ? 1 : length;
      for (std::size_t k = 0; k < escaped; ++k) Add_hex_byte(static_cast<unsigned char>(rest[k]));
      i += escaped;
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
  constexpr void Add_hex_byte(unsigned char byte) {
    constexpr char kHex[] = "0123456789abcdef";
    Add('\\');
    Add('x');
    Add(kHex[byte >> 4]);
    Add(kHex[byte & 0xf]);
  }

  // The length of the well-formed UTF-8 sequence that text starts with, or 0
  // when it starts with none (no overlong forms, no surrogates, nothing past
  // U+10FFFF).
  static constexpr std::size_t Utf8_length(std::string_view text) {
    const auto at = [&](std::size_t i) {
      return i < text.size() ? static_cast<unsigned char>(text[i]) : 0u;
    };
    const unsigned lead = at(0);
    if (lead < 0x80) return 1;
    std::size_t length = 0;
    unsigned low = 0x80, high = 0xbf;  // the range of the second byte
    if (lead >= 0xc2 && lead <= 0xdf) {
      length = 2;
    } else if (lead >= 0xe0 && lead <= 0xef) {
      length = 3;
      if (lead == 0xe0) low = 0xa0;
      if (lead == 0xed) high = 0x9f;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
      length = 4;
      if (lead == 0xf0) low = 0x90;
      if (lead == 0xf4) high = 0x8f;
    } else {
      return 0;
    }
    if (at(1) < low || at(1) > high) return 0;
    for (std::size_t i = 2; i < length; ++i) {
      if (at(i) < 0x80 || at(i) > 0xbf) return 0;
    }
    return length;
  }

  char* data_;
  std::size_t size_;
  std::size_t used_ = 0;
};

}  // namespace exec
