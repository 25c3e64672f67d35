// SPDX-License-Identifier: MIT
#pragma once

// Large zero-filled buffers, most of which a run never touches, are placed
// after the C library's own variables rather than among them, so that the
// few pages of those that every run touches stay together. AddressSanitizer
// does not guard globals in a section of their own, so its builds leave
// them where it can: these are the buffers that take outside input.
#if defined(__SANITIZE_ADDRESS__)
#define RUNTOP_LARGE_BUFFER
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define RUNTOP_LARGE_BUFFER
#endif
#endif
// The section must be zero-filled (NOBITS), or its zeros would be stored in
// the file: x86-64 has its large-data section for that. Elsewhere the name
// is one that GCC types as zero-filled and that no Linux linker script
// places, so the linker puts it after .bss as it does any such orphan.
// Clang types a section by its name alone, and as zero-filled only for
// .bss, the small-data .sbss and their link-once forms: it would store
// .lbss and .persistent.bss in full, and clang 19 reaches .lbss through
// 64-bit addresses besides. Of those names only LLVM's own link-once one is
// placed by no Linux linker script, and GNU ld treats it as any other, so
// it goes after .bss too, on every target.
#ifndef RUNTOP_LARGE_BUFFER
#if defined(__clang__)
#define RUNTOP_LARGE_BUFFER __attribute__((section(".llvm.linkonce.b.runtop_large")))
#elif defined(__x86_64__)
#define RUNTOP_LARGE_BUFFER __attribute__((section(".lbss")))
#else
#define RUNTOP_LARGE_BUFFER __attribute__((section(".persistent.bss")))
#endif
#endif
