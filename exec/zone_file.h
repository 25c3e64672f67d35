// SPDX-License-Identifier: MIT
#pragma once

#include <ctime>
#include <span>
#include <string_view>

namespace exec {

// The local time of `when` under a zone file's contents (TZif, versions 1
// to 4): its transitions, its leap seconds and, after the last transition,
// the rule in its footer. False when the bytes describe no usable zone.
// The same bytes read alike on every target, whatever its std::size_t and
// the signedness of its char.
bool Zone_local_time(std::span<const unsigned char> file, std::time_t when, std::tm& out);

// The UTC offset (seconds east) that a POSIX-style rule such as
// "CET-1CEST,M3.5.0,M10.5.0/3" gives at `when`. False when it does not parse.
bool Rule_offset(std::string_view rule, std::time_t when, long& offset);

// Days from 1970-01-01 to the given civil date (month 1 to 12).
long long Days_from_civil(long long year, unsigned month, unsigned day);

}  // namespace exec
