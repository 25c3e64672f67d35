// SPDX-License-Identifier: MIT
#pragma once

#include <signal.h>

#include <cstddef>
#include <cstdint>

#include "kernel_numbers.h"  // the kernel's own numbers for the target

// What differs from one processor architecture to the next, each in a
// file of its own that the build picks by the Debian name of the target
// (ARCH.cpp, for each row of arch/architectures).
namespace arch {

// Starts `child` as vfork would, by clone3 with the given arguments (which
// give no stack): it shares the caller's memory, runs on the caller's own
// stack below this call's frame, and never returns; the caller is held
// until it has executed a program or ended. Returns the child's pid or
// -errno. A few lines of asm in each architecture's file, whose unwind
// information covers the child's path too, so that a debugger walks from
// the child's frames back to the program's.
long Clone3_on_callers_stack(void* args, std::size_t size,
                             int (*child)(void*)) asm("runtop_clone3_on_callers_stack");

// Makes a system call from the program's own code, which carries unwind
// information: a debugger then steps from a core image or a signal frame
// through it into its caller, where the C library's wrappers (musl's carry
// none) would stop it. Used where the program spends its time, and where a
// report ends it. Returns the result, or -errno.
long System_call(long number, long a = 0, long b = 0, long c = 0, long d = 0,
                 long e = 0) asm("runtop_system_call");

// Where a signal handler returns to: code that makes the sigreturn call
// matching the frame the kernel built, one for a handler installed without
// SA_SIGINFO and one for a handler with it. Given (SA_RESTORER) where some
// kernel that runs this architecture's binaries has no return path of its
// own; both nullptr where every such kernel has one.
using Restorer = void (*)();
struct Restorers {
  Restorer plain;
  Restorer with_info;
};
extern const Restorers kSignal_restorers;

// The highest signal number: 64 on most architectures, 128 on MIPS. The
// kernel's own count where its headers give it (MIPS's 128, one past the C
// libraries' last, since their _NSIG is 128 there too), else the C
// library's last (_NSIG - 1, 64).
inline constexpr int kLast_signal = kernel_uapi::k__NSIG != 0 ? kernel_uapi::k__NSIG : _NSIG - 1;
static_assert(kLast_signal >= _NSIG - 1, "the C library names a signal past the kernel's last");

// A signal set as the kernel reads and writes it: a bit for each signal,
// in words of the architecture's long, signals 1 to 32 in the first word
// wherever a word holds 32. One 64-bit integer would be wrong on a 32-bit
// target whose ABI aligns it to 8 bytes (armhf), on a big-endian one with
// 32-bit words, and on MIPS, whose kernel reads 128 bits.
struct Kernel_sigset {
  static constexpr std::size_t kBitsPerWord = 8 * sizeof(unsigned long);
  unsigned long word[(static_cast<std::size_t>(kLast_signal) + kBitsPerWord - 1) / kBitsPerWord];

  constexpr Kernel_sigset& Add(int signal) {
    const auto bit = static_cast<std::size_t>(signal - 1);
    word[bit / kBitsPerWord] |= 1UL << (bit % kBitsPerWord);
    return *this;
  }
  constexpr Kernel_sigset& Add(const Kernel_sigset& other) {
    for (std::size_t i = 0; i < sizeof word / sizeof word[0]; ++i) word[i] |= other.word[i];
    return *this;
  }
};

constexpr Kernel_sigset Kernel_sigset_of(int signal) { return Kernel_sigset{}.Add(signal); }

// Every signal, as a mask.
constexpr Kernel_sigset Kernel_sigset_full() {
  Kernel_sigset set = {};
  for (unsigned long& word : set.word) word = ~0UL;
  return set;
}

// The kernel's own count, where its headers give it to user space (MIPS's
// do, x86's do not): the set must be that wide (rt_sigaction answers
// EINVAL to another size).
static_assert(kernel_uapi::k__NSIG == 0 || sizeof(Kernel_sigset) * 8 == kernel_uapi::k__NSIG,
              "the kernel's signal set is not as wide as the C library's signals make it");

// The action rt_sigaction takes and gives back: the kernel's own struct
// sigaction, which is not the C library's. Most architectures here have the
// restorer field, whether or not their kernel uses it. Three have none, their
// handlers returning through the vDSO alone:
// - riscv64's kernel reads 24 bytes. qemu-user (7.2, Debian 12's) lays
//   riscv64's action out with a restorer before the mask, in 32 bytes: the
//   mask is kept at 24 as well, so that under it too the handlers run with
//   their masks and an action it writes back stays within the struct.
// - loong64's kernel reads 24 bytes: handler, flags and mask.
// - MIPS puts its flags (32 bits) first, then the handler and the mask.
//   Its 32-bit kernel (o32) reads 24 bytes; qemu-user (7.2) writes back an
//   old o32 action in 28, with a restorer after the mask, so the struct
//   has room for that too.
#if defined(__riscv)
struct Kernel_sigaction {
  void* handler;
  unsigned long flags;
  Kernel_sigset mask;
  Kernel_sigset mask_for_emulator;
};
#elif defined(__loongarch__)
struct Kernel_sigaction {
  void* handler;
  unsigned long flags;
  Kernel_sigset mask;
};
#elif defined(__mips__) && _MIPS_SIM == _ABIO32
struct Kernel_sigaction {
  unsigned int flags;
  void* handler;
  Kernel_sigset mask;
  void* written_by_emulator;
};
#elif defined(__mips__)
struct Kernel_sigaction {
  unsigned int flags;
  void* handler;
  Kernel_sigset mask;
};
#else
struct Kernel_sigaction {
  void* handler;
  unsigned long flags;
  Restorer restorer;
  Kernel_sigset mask;
};
#endif

template <typename Action>
constexpr bool kHas_restorer = requires(Action action) {
  action.restorer;
};

// Puts the restorer into an action whose struct has the field; where it has
// none, the restorer is nullptr (Restorers says so) and nothing is put.
template <typename Action>
constexpr void Set_restorer(Action& action, Restorer restorer) {
  if constexpr (kHas_restorer<Action>) action.restorer = restorer;
}

// Puts the mask into an action, and its copy where the struct keeps one.
template <typename Action>
constexpr void Set_mask(Action& action, const Kernel_sigset& mask) {
  action.mask = mask;
  if constexpr (requires { action.mask_for_emulator; }) action.mask_for_emulator = mask;
}

// The restorer's offset, for Kernel_sigaction_is, where the kernel's struct
// has no such field.
constexpr std::size_t kNo_restorer = ~std::size_t{0};

// Whether Kernel_sigaction has the offsets and size that this
// architecture's kernel reads; each architecture's file pins its own.
template <typename Action = Kernel_sigaction>
constexpr bool Kernel_sigaction_is(std::size_t handler, std::size_t flags, std::size_t restorer,
                                   std::size_t mask, std::size_t size) {
  bool restorer_in_place = restorer == kNo_restorer;
  if constexpr (kHas_restorer<Action>) restorer_in_place = offsetof(Action, restorer) == restorer;
  return offsetof(Action, handler) == handler && offsetof(Action, flags) == flags &&
         restorer_in_place && offsetof(Action, mask) == mask && sizeof(Action) == size;
}

// The first version of Linux's struct clone_args (<linux/sched.h>, which
// musl's headers do not carry): eight 64-bit fields on every architecture,
// pointers among them widened to 64 bits.
struct Clone_args {
  std::uint64_t flags = 0, pidfd = 0, child_tid = 0, parent_tid = 0, exit_signal = 0, stack = 0,
                stack_size = 0, tls = 0;
};
static_assert(offsetof(Clone_args, flags) == 0 && offsetof(Clone_args, pidfd) == 8 &&
                  offsetof(Clone_args, child_tid) == 16 && offsetof(Clone_args, parent_tid) == 24 &&
                  offsetof(Clone_args, exit_signal) == 32 && offsetof(Clone_args, stack) == 40 &&
                  offsetof(Clone_args, stack_size) == 48 && offsetof(Clone_args, tls) == 56 &&
                  sizeof(Clone_args) == 64,
              "clone3's arguments are laid out unlike the kernel's struct clone_args");

}  // namespace arch
