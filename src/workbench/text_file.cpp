#include "workbench/text_file.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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
  // An existing file is written over in place and then cut to the length of the text.
  // Emptying it first would make the system free every page of the old text only to take
  // new ones: for the outputs of a large design, written again on every compile, that costs
  // several times the writing itself.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0)
    return false;
  size_t written = 0;
  int error = 0;
  while (written < text.size()) {
    const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0) {
      error = n < 0 ? errno : EIO;
      break;
    }
    written += static_cast<size_t>(n);
  }
  // A pipe or a device has no length to cut; a file keeps what was written, like one
  // emptied first would.
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
      ::ftruncate(fd, static_cast<off_t>(written)) != 0 && error == 0)
    error = errno;
  if (::close(fd) != 0 && error == 0)
    error = errno;
  errno = error;
  return error == 0;
}

} // namespace vlm
