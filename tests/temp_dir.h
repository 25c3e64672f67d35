// SPDX-License-Identifier: MIT
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>

namespace test {

// A scratch directory, removed with everything in it.
class Temp_dir {
 public:
  Temp_dir();
  ~Temp_dir();
  Temp_dir(const Temp_dir&) = delete;
  Temp_dir& operator=(const Temp_dir&) = delete;
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

std::string Read_file(const std::string& path);
void Write_file(const std::string& path, const std::string& text, mode_t mode = 0644);
// A symbolic link at `link` to `target`; throws when it cannot be made.
void Make_symlink(const std::string& target, const std::string& link);

// A minimal zone file: no transitions, one fixed offset east of UTC, named
// `abbreviation`, with the same rule in its footer.
std::string Tiny_zone(int offset_seconds, const std::string& abbreviation,
                      const std::string& footer_rule);

// A large zone file: `transitions` changes an hour apart from the epoch on,
// all between two types of the same offset, and that offset's rule after.
std::string Large_zone(std::uint32_t transitions, int offset_seconds, const std::string& rule);

}  // namespace test
