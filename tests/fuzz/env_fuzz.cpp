// SPDX-License-Identifier: MIT
// The child's environment against a quadratic model: first entry of each
// name kept in order, entries without "=" kept, empty entries dropped, and
// the very same strings passed on (nothing copied).
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "exec/environment.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // One entry per line; NUL cannot occur inside an entry.
  std::vector<std::string> entries(1);
  for (std::size_t i = 0; i < size; ++i) {
    const char c = static_cast<char>(data[i]);
    if (c == '\n') {
      entries.emplace_back();
    } else {
      entries.back().push_back(c == '\0' ? '=' : c);
    }
  }
  std::vector<char*> env;
  for (std::string& e : entries) env.push_back(e.data());
  env.push_back(nullptr);

  std::vector<char*> expected;
  std::vector<std::string_view> names;
  for (char* e : env) {
    if (e == nullptr || e[0] == '\0') continue;
    const std::string_view entry = e;
    const std::size_t eq = entry.find('=');
    if (eq != std::string_view::npos) {
      const std::string_view name = entry.substr(0, eq);
      bool seen = false;
      for (std::string_view n : names) seen = seen || n == name;
      if (seen) continue;
      names.push_back(name);
    }
    expected.push_back(e);
  }

  alignas(8) unsigned char spare[2048];
  const exec::Child_environment child(env.data(), spare);
  char* const* list = child.List();
  if (list == nullptr) std::abort();
  std::size_t i = 0;
  for (; list[i] != nullptr; ++i) {
    if (i >= expected.size() || list[i] != expected[i]) std::abort();
  }
  if (i != expected.size()) std::abort();
  const char* path = exec::Env_value(env.data(), "PATH");
  for (char* e : env) {
    if (e != nullptr && std::string_view(e).rfind("PATH=", 0) == 0) {
      if (path != e + 5) std::abort();  // the first PATH entry, exactly
      return 0;
    }
  }
  if (path != nullptr) std::abort();
  return 0;
}
