// Positional fill of the message and code patterns used by the back end: "{0}", "{1}",
// ... are replaced by the arguments, "{{" and "}}" stand for literal braces. The argument
// texts are inserted as they are (never scanned again).
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace vlm {

inline std::string fill(std::string_view pattern, std::initializer_list<std::string_view> args) {
  std::string out;
  out.reserve(pattern.size() + 16);
  for (size_t i = 0; i < pattern.size(); ++i) {
    const char c = pattern[i];
    if ((c == '{' || c == '}') && i + 1 < pattern.size() && pattern[i + 1] == c) {
      out += c;
      ++i;
      continue;
    }
    if (c == '{') {
      size_t j = i + 1;
      size_t index = 0;
      while (j < pattern.size() && pattern[j] >= '0' && pattern[j] <= '9')
        index = index * 10 + static_cast<size_t>(pattern[j++] - '0');
      if (j > i + 1 && j < pattern.size() && pattern[j] == '}' && index < args.size()) {
        out += *(args.begin() + index);
        i = j;
        continue;
      }
    }
    out += c;
  }
  return out;
}

} // namespace vlm
