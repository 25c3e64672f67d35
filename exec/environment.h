#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace exec {

// The value of the first entry named exactly `name`, or nullptr when there is
// none. Reads the list only, so it is safe in a signal handler.
const char* Env_value(char* const* env, const char* name);

// Table slots Dedupe_environment needs for `count` entries: a power of two,
// at least twice the count.
std::size_t Dedupe_table_size(std::size_t count);

// Writes the child's list into out (room for count + 1): the first entry of
// each name, entries without "=" as they are, empty entries dropped, in the
// original order, then a terminating nullptr. `table` is scratch of
// Dedupe_table_size(count) slots, all zero. Returns the number of entries kept.
std::size_t Dedupe_environment(std::span<char* const> env, std::span<char*> out,
                               std::span<std::uint32_t> table);

// The child's environment, built from `env` with storage sized once: on the
// stack for ordinary environments, mapped for large ones.
class Child_environment {
 public:
  explicit Child_environment(char* const* env);
  ~Child_environment();
  Child_environment(const Child_environment&) = delete;
  Child_environment& operator=(const Child_environment&) = delete;

  // nullptr when no storage could be had.
  char* const* List() const { return list_; }

 private:
  static constexpr std::size_t kInlineBytes = 2048;  // about 80 entries
  alignas(8) unsigned char inline_[kInlineBytes];
  void* mapped_ = nullptr;
  std::size_t mapped_bytes_ = 0;
  char** list_ = nullptr;
};

}  // namespace exec
