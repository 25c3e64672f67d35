#include "exec/environment.h"

#include <sys/mman.h>

#include <cstring>

namespace exec {
namespace {

// A table slot holds the kept entry's index + 1 in its low bits (0 is a free
// slot) and, above them, the top bits of the name's hash, so that a name is
// read again only when it very likely is a repeat. 20 index bits cover every
// environment the kernel will pass (a few MiB at most); a larger one gives
// up the hash bits.
using Slot = std::uint32_t;
constexpr unsigned kIndexBits = 20;

// Hashes the name of an entry (the text before its first "=") and measures
// it in one pass. False when the entry holds no "=".
bool Hash_name(const char* entry, std::uint32_t& hash, std::size_t& length) {
  std::uint32_t h = 2166136261u;  // FNV-1a
  const char* p = entry;
  for (; *p != '=' && *p != '\0'; ++p) h = (h ^ static_cast<unsigned char>(*p)) * 16777619u;
  if (*p == '\0') return false;
  hash = h;
  length = static_cast<std::size_t>(p - entry);
  return true;
}

bool Same_name(const char* a, const char* b, std::size_t length) {
  return std::memcmp(a, b, length) == 0 && b[length] == '=';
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
  const std::size_t mask = table.size() - 1;
  const unsigned index_bits = env.size() < (Slot{1} << kIndexBits) - 1 ? kIndexBits : 32;
  const Slot index_mask = index_bits == 32 ? ~Slot{0} : (Slot{1} << index_bits) - 1;
  std::size_t kept = 0;
  for (char* entry : env) {
    if (entry[0] == '\0') continue;
    std::uint32_t hash;
    std::size_t length;
    if (Hash_name(entry, hash, length)) {
      const Slot tag = hash & ~index_mask;
      std::size_t i = hash & mask;
      bool seen = false;
      for (; table[i] != 0; i = (i + 1) & mask) {
        if ((table[i] & ~index_mask) == tag &&
            Same_name(entry, out[(table[i] & index_mask) - 1], length)) {
          seen = true;
          break;
        }
      }
      if (seen) continue;
      table[i] = tag | static_cast<Slot>(kept + 1);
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
  const std::size_t table_bytes = slots * sizeof(Slot);
  const std::size_t list_bytes = (count + 1) * sizeof(char*);
  const std::size_t bytes = list_bytes + table_bytes;
  void* storage = inline_;
  if (bytes > kInlineBytes) {
    // Fresh mappings are zero, which is what a free slot is; populate at
    // once rather than take a fault for every page.
    storage = mmap(nullptr, bytes, PROT_READ | PROT_WRITE,
                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
    if (storage == MAP_FAILED) return;
    mapped_ = storage;
    mapped_bytes_ = bytes;
  } else {
    std::memset(inline_ + list_bytes, 0, table_bytes);
  }
  // The list first: it needs the stricter alignment.
  auto* list = static_cast<char**>(storage);
  auto* table = reinterpret_cast<Slot*>(static_cast<unsigned char*>(storage) + list_bytes);
  Dedupe_environment({env, count}, {list, count + 1}, {table, slots});
  list_ = list;
}

Child_environment::~Child_environment() {
  if (mapped_ != nullptr) munmap(mapped_, mapped_bytes_);
}

}  // namespace exec
