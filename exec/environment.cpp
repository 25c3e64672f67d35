// SPDX-License-Identifier: MIT
#include "exec/environment.h"

#include <sys/mman.h>

#include <cstring>

// Linux 5.14's way to fault a range in with one call; older C library
// headers (musl 1.2.3, glibc before 2.35) do not name it yet. A kernel that
// lacks it refuses it, and the pages are then faulted one by one.
#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23
#endif

namespace exec {
namespace {

// A table slot holds the environment index + 1 of an entry whose name was
// kept, in its low bits (0 is a free slot), and, above them, the top bits of
// the name's hash, so that a name is read again only when it very likely is
// a repeat. 20 index bits cover every environment the kernel will pass (a
// few MiB at most); a larger one gives up the hash bits.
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

// Open addressing over a power-of-two table, at most half full.
class Name_set {
 public:
  Name_set(char* const* env, Slot* table, std::size_t slots, std::size_t count)
      : env_(env),
        table_(table),
        mask_(slots - 1),
        index_mask_(count < (Slot{1} << kIndexBits) - 1 ? (Slot{1} << kIndexBits) - 1 : ~Slot{0}) {}

  static std::size_t Slots_for(std::size_t count) {
    std::size_t size = 16;
    while (size < 2 * count) size *= 2;
    return size;
  }

  // Whether env[index] stays: false for an empty entry or a repeated name.
  bool Keep(std::size_t index) {
    const char* entry = env_[index];
    if (entry[0] == '\0') return false;
    std::uint32_t hash;
    std::size_t length;
    if (!Hash_name(entry, hash, length)) return true;
    const Slot tag = hash & ~index_mask_;
    std::size_t i = hash & mask_;
    for (; table_[i] != 0; i = (i + 1) & mask_) {
      if ((table_[i] & ~index_mask_) != tag) continue;
      const char* other = env_[(table_[i] & index_mask_) - 1];
      // strncmp, not memcmp: `other` may be shorter than this name, and
      // must not be read past its end.
      if (std::strncmp(entry, other, length) == 0 && other[length] == '=') return false;
    }
    table_[i] = tag | static_cast<Slot>(index + 1);
    return true;
  }

 private:
  char* const* env_;
  Slot* table_;
  std::size_t mask_;
  Slot index_mask_;
};

}  // namespace

const char* Env_value(char* const* env, const char* name) {
  const std::size_t length = std::strlen(name);
  for (; *env != nullptr; ++env) {
    if (std::strncmp(*env, name, length) == 0 && (*env)[length] == '=') return *env + length + 1;
  }
  return nullptr;
}

void* Child_environment::Take(std::size_t bytes) {
  bytes = (bytes + 7) & ~std::size_t{7};
  if (bytes <= spare_.size() - spare_used_) {
    void* p = spare_.data() + spare_used_;
    spare_used_ += bytes;
    std::memset(p, 0, bytes);
    return p;
  }
  // Fresh pages are zero, which is what a free slot is. Faulting them in one
  // at a time costs more than the work on them, so a large area is asked for
  // on huge pages (aligned inside a larger mapping) and all of it is faulted
  // in with one call; where either is refused, ordinary faults still work.
  constexpr std::size_t kHuge = std::size_t{2} << 20;
  const bool huge = bytes >= kHuge / 8;
  const std::size_t rounded = (bytes + kHuge - 1) & ~(kHuge - 1);
  const std::size_t length = huge ? rounded + kHuge : bytes;
  void* p = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) return nullptr;
  for (Mapping& m : mappings_) {
    if (m.address == nullptr) {
      m = {p, length};
      break;
    }
  }
  auto* start = static_cast<unsigned char*>(p);
  if (huge) {
    const auto address = reinterpret_cast<std::uintptr_t>(p);
    start += ((address + kHuge - 1) & ~(kHuge - 1)) - address;
    madvise(start, rounded, MADV_HUGEPAGE);
  }
  madvise(start, bytes, MADV_POPULATE_WRITE);
  return start;
}

Child_environment::Child_environment(char* const* env, std::span<unsigned char> spare)
    : spare_(spare) {
  std::size_t count = 0;
  while (env[count] != nullptr) ++count;
  const std::size_t slots = Name_set::Slots_for(count);
  auto* table = static_cast<Slot*>(Take(slots * sizeof(Slot)));
  if (table == nullptr) return;
  Name_set names(env, table, slots, count);
  char** list = nullptr;  // made at the first entry dropped
  std::size_t kept = 0;
  for (std::size_t i = 0; i < count; ++i) {
    if (!names.Keep(i)) {
      if (list == nullptr) {
        list = static_cast<char**>(Take(count * sizeof(char*)));  // at most count - 1, plus the end
        if (list == nullptr) return;
        std::memcpy(list, env, i * sizeof(char*));
        kept = i;
      }
      continue;
    }
    if (list != nullptr) list[kept++] = env[i];
  }
  if (list == nullptr) {
    list_ = env;
    return;
  }
  list[kept] = nullptr;
  list_ = list;
}

Child_environment::~Child_environment() {
  for (const Mapping& m : mappings_) {
    if (m.address != nullptr) munmap(m.address, m.bytes);
  }
}

}  // namespace exec
