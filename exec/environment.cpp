#include "exec/environment.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstring>
#include <string_view>

namespace exec {
namespace {

// The name part of an entry that holds "=", or nothing when it holds none.
bool Entry_name(const char* entry, std::string_view& name) {
  const char* eq = std::strchr(entry, '=');
  if (eq == nullptr) return false;
  name = std::string_view(entry, static_cast<std::size_t>(eq - entry));
  return true;
}

std::uint32_t Hash(std::string_view name) {
  std::uint32_t h = 2166136261u;  // FNV-1a
  for (unsigned char c : name) h = (h ^ c) * 16777619u;
  return h;
}

}  // namespace

const char* Env_value(char* const* env, const char* name) {
  const std::size_t length = std::strlen(name);
  for (; *env != nullptr; ++env) {
    if (std::strncmp(*env, name, length) == 0 && (*env)[length] == '=') return *env + length + 1;
  }
  return nullptr;
}

std::size_t Dedupe_table_size(std::size_t count) {
  std::size_t size = 16;
  while (size < 2 * count) size *= 2;
  return size;
}

std::size_t Dedupe_environment(std::span<char* const> env, std::span<char*> out,
                               std::span<std::uint32_t> table) {
  std::fill(table.begin(), table.end(), 0u);  // 0 marks a free slot
  const std::size_t mask = table.size() - 1;
  std::size_t kept = 0;
  for (char* entry : env) {
    if (entry[0] == '\0') continue;
    std::string_view name;
    if (Entry_name(entry, name)) {
      std::size_t slot = Hash(name) & mask;
      bool seen = false;
      for (; table[slot] != 0; slot = (slot + 1) & mask) {
        std::string_view other;
        Entry_name(out[table[slot] - 1], other);
        if (other == name) {
          seen = true;
          break;
        }
      }
      if (seen) continue;
      table[slot] = static_cast<std::uint32_t>(kept + 1);
    }
    out[kept++] = entry;
  }
  out[kept] = nullptr;
  return kept;
}

Child_environment::Child_environment(char* const* env) {
  std::size_t count = 0;
  while (env[count] != nullptr) ++count;
  const std::size_t slots = Dedupe_table_size(count);
  const std::size_t list_bytes = (count + 1) * sizeof(char*);
  const std::size_t bytes = list_bytes + slots * sizeof(std::uint32_t);
  void* storage = inline_;
  if (bytes > kInlineBytes) {
    storage = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (storage == MAP_FAILED) return;
    mapped_ = storage;
    mapped_bytes_ = bytes;
  }
  auto* list = static_cast<char**>(storage);
  auto* table = reinterpret_cast<std::uint32_t*>(static_cast<unsigned char*>(storage) + list_bytes);
  Dedupe_environment({env, count}, {list, count + 1}, {table, slots});
  list_ = list;
}

Child_environment::~Child_environment() {
  if (mapped_ != nullptr) munmap(mapped_, mapped_bytes_);
}

}  // namespace exec
