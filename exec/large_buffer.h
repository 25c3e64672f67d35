// SPDX-License-Identifier: MIT
#pragma once

// Large zero-filled buffers, most of which a run never touches, are placed
// after the C library's own variables rather than among them, so that the
// few pages of those that every run touches stay together.
#define RUNTOP_LARGE_BUFFER __attribute__((section(".lbss")))
