// SPDX-License-Identifier: MIT
// Replays a fuzz target's saved inputs, so that its properties, and the
// failures it once found, are checked by every test run and not only while
// fuzzing:  replay DIRECTORY...
#include <dirent.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

int main(int argc, char** argv) {
  int replayed = 0;
  for (int i = 1; i < argc; ++i) {
    DIR* dir = opendir(argv[i]);
    if (dir == nullptr) {
      std::fprintf(stderr, "cannot open %s\n", argv[i]);
      return 1;
    }
    while (dirent* entry = readdir(dir)) {
      if (entry->d_name[0] == '.') continue;
      const std::string path = std::string(argv[i]) + "/" + entry->d_name;
      std::FILE* file = std::fopen(path.c_str(), "rbe");
      if (file == nullptr) continue;
      std::vector<std::uint8_t> bytes;
      for (int c; (c = std::fgetc(file)) != EOF;) bytes.push_back(static_cast<std::uint8_t>(c));
      std::fclose(file);
      LLVMFuzzerTestOneInput(bytes.data(), bytes.size());  // aborts on a broken property
      ++replayed;
    }
    closedir(dir);
  }
  std::printf("%d inputs replayed\n", replayed);
  return replayed > 0 ? 0 : 1;
}
