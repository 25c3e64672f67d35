// SPDX-License-Identifier: MIT
// The few hooks of libstdc++'s library that its headers call when one of
// their checks fails (string_view::substr past the end, say), for the musl
// link, which takes no libstdc++ at all. An optimised build proves most
// such checks away, but whether it proves all of them depends on the
// compiler and its options: these keep the link from depending on it. The
// program throws nothing, so a failed check is a fault of the program: it
// aborts, which the signal set-up reports as it reports any abort.
#include <bits/functexcept.h>

#include <cstdlib>

namespace std {

void __throw_logic_error(const char*) { abort(); }
void __throw_invalid_argument(const char*) { abort(); }
void __throw_length_error(const char*) { abort(); }
void __throw_out_of_range(const char*) { abort(); }
void __throw_out_of_range_fmt(const char*, ...) { abort(); }
void __throw_bad_alloc() { abort(); }
void __throw_bad_array_new_length() { abort(); }

}  // namespace std
