#include "workbench/text_file.h"

#include <cerrno>
#include <cstdio>
#include <sys/stat.h>

namespace vlm {

std::optional<std::string> read_text_file(const std::string& path) {
  // A directory opens for reading on some systems and fails only on the first read;
  // refuse anything that is not a regular file (or a device such as a pipe) up front.
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0)
    return std::nullopt;
  if (S_ISDIR(st.st_mode)) {
    errno = EISDIR; // so that the caller's message says why
    return std::nullopt;
  }
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f)
    return std::nullopt;
  std::string text;
  char buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
    text.append(buf, n);
  bool failed = std::ferror(f) != 0;
  std::fclose(f);
  if (failed)
    return std::nullopt;
  return text;
}

std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t lf = text.find('\n', start);
    size_t end = lf == std::string::npos ? text.size() : lf;
    size_t content_end = end > start && text[end - 1] == '\r' ? end - 1 : end;
    lines.push_back(text.substr(start, content_end - start));
    if (lf == std::string::npos)
      break;
    start = lf + 1;
  }
  return lines;
}

bool write_text_file(const std::string& path, const std::string& text) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f)
    return false;
  bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  ok = std::fclose(f) == 0 && ok;
  return ok;
}

} // namespace vlm
