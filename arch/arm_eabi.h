// SPDX-License-Identifier: MIT
#pragma once

// What the two 32-bit ARM architectures (armhf, armel) share, since their
// kernel interface is one: the EABI's, with system calls made by svc 0 and
// the number in r7. Included by the one architecture file a build takes,
// which writes the clone3 call and the signal returns in instructions of
// its own.
#include "arch/arch.h"

namespace arch {

// The mask at 12, right after the restorer: this ABI aligns a 64-bit
// integer to 8 bytes, which would put it at 16.
static_assert(Kernel_sigaction_is(0, 4, 8, 12, 20), "the 32-bit ARM kernel's sigaction differs");

long System_call(long number, long a, long b, long c, long d, long e) {
  register long r0 asm("r0") = a;
  register long r1 asm("r1") = b;
  register long r2 asm("r2") = c;
  register long r3 asm("r3") = d;
  register long r4 asm("r4") = e;
  register long r7 asm("r7") = number;
  asm volatile("svc #0" : "+r"(r0) : "r"(r1), "r"(r2), "r"(r3), "r"(r4), "r"(r7) : "memory");
  return r0;
}

// Given no restorer, a 32-bit ARM kernel returns from a handler through the
// sigreturn code of its signal page, which a core image leaves out: a
// debugger reading one cannot tell that code for a signal frame, and its
// backtrace ends in the handler. So both returns are given, in the program's
// own text (each architecture's file writes them, with the instructions
// debuggers know a signal frame by), under these names.
extern "C" void Restore() asm("__restore");
extern "C" void Restore_rt() asm("__restore_rt");
const Restorers kSignal_restorers = {Restore, Restore_rt};

}  // namespace arch
