// SPDX-License-Identifier: MIT
#pragma once

#include <ctime>
#include <span>

#include "exec/text_buffer.h"

namespace exec {

// Reads path into the program's one zone buffer, which Local_time then
// parses, when it is a zone file worth reading: a regular file whose status
// claims 44 bytes (a zone file's header) to 1 MiB, that starts with "TZif",
// and did not grow while it was read. The status is learnt by an O_PATH
// handle, which opens nothing, so anything else (a device, a FIFO, a
// socket, a pseudo-file of /proc claiming no size) is turned down before it
// is opened for reading. Where /proc/self/fd is procfs, the file is opened
// for reading through that handle: no change to the path in between brings
// another file in, and nothing but the file checked is opened. Elsewhere
// (no /proc, or another file system there), or where no descriptor is free
// besides the handle's, the path is opened again and read only if it
// reaches the file checked: one swapped in between is opened, never read,
// and the path is located and checked again (three tries in all), so that
// a zone file renamed over it, as an upgrade installs one, is read once it
// checks out. True when the buffer now holds that file.
bool Load_zone_file(const char* path);

using Zone_check = bool (*)(const char* path);

// Picks the zone file for the report's clock from the TZ value (nullptr when
// TZ is unset), asking `check` of each candidate in order, and writes the
// winner into out. False means UTC.
bool Choose_zone_file(const char* tz, Zone_check check, std::span<char> out);

// The local time of `when` under the zone TZ selects in `env`, read from
// the chosen file; UTC when none qualifies or it cannot be read.
std::tm Local_time(std::time_t when, char* const* env);

// The UTC time of `when`, computed without consulting any zone file.
std::tm Utc_time(std::time_t when);

// "YYYY/MM/DD HH:MM:SS " for the given broken-down time.
void Add_header(Text_buffer& out, const std::tm& time);

}  // namespace exec
