// A fresh directory under the system's temporary directory for one test (or one tool
// run), removed with everything in it when the object goes out of scope.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

#include "workbench/text_file.h"

namespace vlm::test {

class TempDir {
public:
  // The directory is named `prefix` followed by six random characters.
  explicit TempDir(const std::string& prefix = "velmora-") {
    std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "XXXXXX")).string();
    path_ = ::mkdtemp(pattern.data()) ? pattern : std::string();
  }
  ~TempDir() {
    std::error_code ec;
    if (!path_.empty())
      std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  // False when the directory could not be made.
  bool ok() const { return !path_.empty(); }
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }
  bool exists(const std::string& name) const { return std::filesystem::exists(file(name)); }
  // Writes `text` to the named file and returns its path.
  std::string write(const std::string& name, const std::string& text) const {
    std::string p = file(name);
    write_text_file(p, text);
    return p;
  }
  // The content of the named file, or `missing` when it cannot be read.
  std::string read(const std::string& name, const std::string& missing = "") const {
    return read_text_file(file(name)).value_or(missing);
  }

private:
  std::string path_;
};

} // namespace vlm::test
