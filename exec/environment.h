// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace exec {

// The value of the first entry named exactly `name`, or nullptr when there is
// none. Reads the list only, so it is safe in a signal handler.
const char* Env_value(char* const* env, const char* name);

// The child's environment, built from `env` in one pass: the first entry of
// each name, entries without "=" as they are, empty entries dropped, in the
// original order, the strings themselves never copied. When nothing is
// dropped the list is `env` itself; otherwise a new list is made from the
// first dropped entry on. Storage is sized once: in the spare room the
// caller lends for ordinary environments, mapped for large ones.
class Child_environment {
 public:
  Child_environment(char* const* env, std::span<unsigned char> spare);
  ~Child_environment();
  Child_environment(const Child_environment&) = delete;
  Child_environment& operator=(const Child_environment&) = delete;

  // nullptr when no storage could be had.
  char* const* List() const { return list_; }

 private:
  void* Take(std::size_t bytes);  // from the spare room, else a new mapping

  std::span<unsigned char> spare_;  // 8-byte aligned
  std::size_t spare_used_ = 0;
  struct Mapping {
    void* address = nullptr;
    std::size_t bytes = 0;
  } mappings_[2];
  char* const* list_ = nullptr;
};

}  // namespace exec
