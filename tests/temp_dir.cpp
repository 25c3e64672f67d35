// SPDX-License-Identifier: MIT
#include "temp_dir.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace test {
namespace {

// Gives tests a scratch directory and the files to put in it. Temp_dir makes a unique directory
// under /tmp and its destructor hands the path to Remove_tree, which empties it depth first. The
// zone builders only return bytes, assembled big-endian through Put32, so a test passes them to
// Write_file to get a file on disk. Failures to create or write throw std::runtime_error, while
// removal ignores errors.
void Remove_tree(const std::string& path) {
  if (DIR* dir = opendir(path.c_str())) {
    while (dirent* d = readdir(dir)) {
      const std::string name = d->d_name;
      if (name == "." || name == "..") continue;
      const std::string child = path + "/" + name;
      struct stat st;
      // lstat does not follow links, so a symbolic link to a directory is unlinked itself and its
      // target's contents stay.
      if (lstat(child.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        // A test may have taken away the directory's permissions; without them its entries could
        // not be listed or removed.
        chmod(child.c_str(), 0755);
        Remove_tree(child);
      } else {
        unlink(child.c_str());
      }
    }
    closedir(dir);
  }
  rmdir(path.c_str());
}

// Highest byte first, whatever the host's order: 3600 (0xe10) appends 00 00 0e 10.
void Put32(std::string& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((v >> shift) & 0xff);
}

}  // namespace

Temp_dir::Temp_dir() {
  char pattern[] = "/tmp/runtop-test-XXXXXX";
  if (mkdtemp(pattern) == nullptr) throw std::runtime_error("mkdtemp");
  // mkdtemp creates the directory with mode 0700; this lets other users enter and list it.
  chmod(pattern, 0755);
  path_ = pattern;
}

Temp_dir::~Temp_dir() { Remove_tree(path_); }

std::string Read_file(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void Write_file(const std::string& path, const std::string& text, mode_t mode) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
  if (fd < 0) throw std::runtime_error("open " + path + ": " + std::strerror(errno));
  if (write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
    throw std::runtime_error("write " + path);
  }
  // The umask can clear bits of open's mode, and an existing file keeps its old mode, so the exact
  // mode is set here.
  fchmod(fd, mode);
  close(fd);
}

void Make_symlink(const std::string& target, const std::string& link) {
  if (symlink(target.c_str(), link.c_str()) != 0) {
    throw std::runtime_error("symlink " + link + ": " + std::strerror(errno));
  }
}

std::string Tiny_zone(int offset_seconds, const std::string& abbreviation,
                      const std::string& footer_rule) {
  // One block of the file: header counts, then one local-time type and its
  // abbreviation; version 2 repeats the block and ends with a rule line.
  auto block = [&] {
    std::string b = "TZif2";
    b.append(15, '\0');
    for (std::uint32_t count :
         {0u, 0u, 0u, 0u, 1u, static_cast<std::uint32_t>(abbreviation.size() + 1)}) {
      Put32(b, count);  // isut, isstd, leap, time, type, char
    }
    // A negative offset wraps to two's complement: -3600 is stored as fffff1f0.
    Put32(b, static_cast<std::uint32_t>(offset_seconds));
    b += '\0';  // not daylight time
    b += '\0';  // abbreviation index
    b += abbreviation;
    b += '\0';
    return b;
  };
  // The same block serves as 32-bit and 64-bit data because it holds no times, whose width is all
  // that would differ.
  return block() + block() + "\n" + footer_rule + "\n";
}

}  // namespace test

namespace test {

std::string Large_zone(std::uint32_t transitions, int offset_seconds, const std::string& rule) {
  auto header = [](std::uint32_t times, std::uint32_t types, std::uint32_t chars) {
    std::string h = "TZif2";
    h.append(15, '\0');
    for (std::uint32_t count : {0u, 0u, 0u, times, types, chars}) Put32(h, count);
    return h;
  };
  auto type = [&](bool dst) {
    std::string t;
    Put32(t, static_cast<std::uint32_t>(offset_seconds));
    t += static_cast<char>(dst);
    t += '\0';  // abbreviation index
    return t;
  };
  // The 32-bit block for old readers: one type, no transitions.
  std::string file = header(0, 1, 4) + type(false) + std::string("ODD", 4);
  file += header(transitions, 2, 4);
  for (std::uint32_t i = 0; i < transitions; ++i) {
    // Times here are 64-bit: a zero high half, then the low half, so i = 2 gives 7200.
    Put32(file, 0);
    Put32(file, i * 3600);
  }
  // Type indexes follow all the times, alternating 0, 1, 0 to pick the two types below.
  for (std::uint32_t i = 0; i < transitions; ++i) file += static_cast<char>(i % 2);
  file += type(false) + type(true) + std::string("ODD", 4);
  return file + "\n" + rule + "\n";
}

}  // namespace test
