// What the benchmark programs share: the build they say they were made with, the list of
// design sizes of --sizes, and a scratch directory of their own under the system's temporary
// directory.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace vlm::bench {

inline const char* build_kind() {
#ifdef NDEBUG
  return "optimised (NDEBUG)";
#else
  return "debug";
#endif
}

// "1000,10000" as {1000, 10000}.
inline std::vector<int32_t> parse_sizes(const char* text) {
  std::vector<int32_t> sizes;
  std::stringstream list(text);
  std::string item;
  while (std::getline(list, item, ','))
    sizes.push_back(std::atoi(item.c_str()));
  return sizes;
}

// A fresh directory named after the benchmark and this process.
inline std::filesystem::path scratch_dir(const std::string& name) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / (name + "-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  return dir;
}

} // namespace vlm::bench
