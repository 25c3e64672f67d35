// SPDX-License-Identifier: MIT
#pragma once

// Makes the program's relocation-read-only range (its GNU_RELRO segment:
// .got and .data.rel.ro) read-only, as a dynamic loader or glibc's static
// start-up does before main. musl's static start-up leaves it writable.
// One system call; none where the C library has done it already.
void Protect_relro();
