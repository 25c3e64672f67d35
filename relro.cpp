// SPDX-License-Identifier: MIT
#include "relro.h"

#include <elf.h>
#include <sys/auxv.h>
#include <sys/mman.h>

#include <cstddef>
#include <cstdint>
#include <type_traits>

void Protect_relro() {
#ifndef __GLIBC__
  using Program_header = std::conditional_t<sizeof(void*) == 8, Elf64_Phdr, Elf32_Phdr>;
  const auto* headers = reinterpret_cast<const Program_header*>(getauxval(AT_PHDR));
  const std::size_t count = getauxval(AT_PHNUM);
  const std::uintptr_t page = getauxval(AT_PAGESZ);
  if (headers == nullptr || page == 0) return;
  // A program that is not position-independent runs at the addresses it was
  // linked for; one that is says where its headers landed.
  std::uintptr_t bias = 0;
  for (std::size_t i = 0; i < count; ++i) {
    if (headers[i].p_type == PT_PHDR) {
      bias = reinterpret_cast<std::uintptr_t>(headers) - headers[i].p_vaddr;
    }
  }
  for (std::size_t i = 0; i < count; ++i) {
    if (headers[i].p_type != PT_GNU_RELRO) continue;
    // The linker ends the range on a page boundary; a partial first page
    // holds read-only data before it, so the whole range is covered.
    const std::uintptr_t start = (bias + headers[i].p_vaddr) & ~(page - 1);
    const std::uintptr_t end = (bias + headers[i].p_vaddr + headers[i].p_memsz) & ~(page - 1);
    if (end > start) mprotect(reinterpret_cast<void*>(start), end - start, PROT_READ);
  }
#endif
}
