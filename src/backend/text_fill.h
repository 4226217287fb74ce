// Positional fill of the message and code patterns used by the back end: "{0}", "{1}",
// ... are replaced by the arguments, "{{" and "}}" stand for literal braces. The argument
// texts are inserted as they are (never scanned again).
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace vlm {

// Appends the pattern to `out`, handing each placeholder's index to `arg(out, index)`,
// which appends the argument itself (or returns false for an index it does not know: the
// placeholder is then copied as it stands).
template <class Arg> void append_fill(std::string& out, std::string_view pattern, Arg arg) {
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
      if (j > i + 1 && j < pattern.size() && pattern[j] == '}' && arg(out, index)) {
        i = j;
        continue;
      }
    }
    out += c;
  }
}

inline std::string fill(std::string_view pattern, std::initializer_list<std::string_view> args) {
  std::string out;
  out.reserve(pattern.size() + 16);
  append_fill(out, pattern, [&args](std::string& text, size_t index) {
    if (index >= args.size())
      return false;
    text += *(args.begin() + index);
    return true;
  });
  return out;
}

} // namespace vlm
