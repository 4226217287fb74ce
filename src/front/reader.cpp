// Source reader and tokeniser. Line indices in every message are 0-based indices of the
// physical lines made here. A logical line remembers where each of its pieces came from,
// so that a message about a token names the physical line (and column) that holds it,
// and a message about the whole statement names its first line.
#include "front/reader.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "front/token_class.h"

namespace vlm {
namespace {

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}
bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

// A line ending in one of these characters (trailing spaces aside) continues on the next.
bool continues(const std::string& acc) {
  size_t end = acc.find_last_not_of(' ');
  if (end == std::string::npos)
    return false;
  return std::strchr("(+-*/^&|!,.?:=><", acc[end]) != nullptr && acc[end] != '\0';
}

// Characters that are tokens of their own.
bool is_single_token(char c) {
  return c != '\0' && std::strchr("+-*/&|^<>=~!(),.?:#", c) != nullptr;
}

// Separators for the number protection: operator characters and white space.
bool is_separator(char c) {
  return (c != '\0' && std::strchr("(+-/*,&|^!=<>?:", c) != nullptr) || c == ' ' || c == '\t' ||
         c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

bool is_exponent_letter(char c) {
  return c != '\0' && std::strchr("eEdDbB", c) != nullptr;
}

struct MergeRow {
  const char* first;
  const char* second;
  const char* merged;
};
constexpr std::array<MergeRow, 13> merge_rows = {{
    {"=", "=", "=="},
    {"!", "=", "!="},
    {">", "<", "!="},
    {"<", ">", "!="},
    {"!", "<", ">="},
    {">", "=", ">="},
    {"=", ">", ">="},
    {"!", ">", "<="},
    {"<", "=", "<="},
    {"=", "<", "<="},
    {"~", "&", "~&"},
    {"~", "|", "~|"},
    {"~", "^", "~^"},
}};

// One row of pair merging, left to right. The first token of the line cannot open a pair
// and the last cannot close one; the token after a merged pair cannot open the next. A line
// without the row's first token after its first token is left as it is.
// A merged pair stands where its first token stood.
void merge_pairs(std::vector<std::string>& tokens, std::vector<int32_t>& offsets,
                 const MergeRow& row) {
  if (tokens.size() < 3 || std::find(tokens.begin() + 1, tokens.end(), row.first) == tokens.end())
    return;
  std::vector<std::string> out;
  std::vector<int32_t> out_offsets;
  out.reserve(tokens.size());
  out_offsets.reserve(tokens.size());
  size_t n = tokens.size();
  size_t i = 0;
  bool blocked = true; // the first token
  while (i < n) {
    if (!blocked && i + 2 < n && tokens[i] == row.first && tokens[i + 1] == row.second) {
      out.push_back(row.merged);
      out_offsets.push_back(offsets[i]);
      i += 2;
      blocked = true;
      continue;
    }
    out.push_back(std::move(tokens[i]));
    out_offsets.push_back(offsets[i]);
    ++i;
    blocked = false;
  }
  tokens = std::move(out);
  offsets = std::move(out_offsets);
}

// ^[0-9]+(f[0-9]*)?([eEdDbB][pm]?[0-9]+)?[eE]?$ : a number protected by const2name.
bool is_protected_number(const std::string& s) {
  size_t pos = 0;
  while (pos < s.size() && is_digit(s[pos]))
    ++pos;
  if (pos == 0)
    return false;
  if (pos < s.size() && s[pos] == 'f') {
    ++pos;
    while (pos < s.size() && is_digit(s[pos]))
      ++pos;
  }
  return Uty::is_number_tail(s, pos, "pm");
}

void restore_number(std::string& token) {
  for (char& c : token) {
    if (c == 'm')
      c = '-';
    else if (c == 'p')
      c = '+';
    else if (c == 'f')
      c = '.';
  }
}

} // namespace

std::vector<std::string> physical_lines(const std::string& text) {
  std::vector<std::string> lines(1);
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      lines.emplace_back();
      ++i;
    } else if (c == '$') {
      lines.emplace_back();
    } else {
      lines.back() += c;
    }
  }
  return lines;
}

SourcePos LogicalLine::pos_at(size_t offset) const {
  // The last piece that starts at or before the offset.
  auto it = std::upper_bound(pieces.begin(), pieces.end(), offset,
                             [](size_t o, const Piece& p) { return o < size_t(p.offset); });
  if (it == pieces.begin())
    return {first_ln, -1};
  --it;
  return {it->ln, it->col + static_cast<int32_t>(offset - size_t(it->offset))};
}

std::vector<LogicalLine> logical_lines(const std::string& text) {
  std::vector<LogicalLine> out;
  std::vector<std::string> lines = physical_lines(text);
  bool in_comment = false;
  bool continuing = false;
  LogicalLine acc_line; // the logical line being gathered
  std::string& acc = acc_line.text;
  int32_t last_ln = -1;
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    if (!continuing) {
      acc.clear();
      acc_line.pieces.clear();
    }
    size_t used = acc.size();
    auto append = [&](size_t from, size_t count) {
      count = std::min(count, line.size() - from);
      if (count == 0)
        return;
      acc_line.pieces.push_back(
          {static_cast<int32_t>(acc.size()), static_cast<int32_t>(i), static_cast<int32_t>(from)});
      acc.append(line, from, count);
    };
    size_t pos = 0;
    for (;;) {
      if (in_comment) {
        size_t close = line.find("*/", pos);
        if (close == std::string::npos)
          break;
        pos = close + 2;
        in_comment = false;
        continue;
      }
      size_t block = line.find("/*", pos);
      size_t rest = line.find("//", pos);
      if (block != std::string::npos && (rest == std::string::npos || rest > block)) {
        append(pos, block - pos);
        pos = block + 2;
        in_comment = true;
        continue;
      }
      if (rest != std::string::npos) {
        append(pos, rest - pos);
        break;
      }
      append(pos, std::string::npos);
      break;
    }
    if (acc.size() > used)
      last_ln = static_cast<int32_t>(i);
    if (acc.empty())
      continue;
    if (continues(acc)) {
      continuing = true;
      continue;
    }
    continuing = false;
    acc_line.ln = static_cast<int32_t>(i);
    acc_line.first_ln = acc_line.pieces.front().ln;
    out.push_back(std::move(acc_line));
    acc_line = LogicalLine();
  }
  // A statement still waiting for its continuation when the text ends is kept, so that
  // the parser reports it instead of it vanishing without a word.
  if (continuing && !acc.empty()) {
    acc_line.ln = last_ln;
    acc_line.first_ln = acc_line.pieces.front().ln;
    out.push_back(std::move(acc_line));
  }
  for (LogicalLine& logical : out) {
    int32_t level = 0;
    while (level < static_cast<int32_t>(logical.text.size()) && logical.text[level] == ' ')
      ++level;
    logical.level = level;
  }
  return out;
}

std::string const2name(const std::string& text) {
  std::string out = text;
  int state = 0;
  for (char& c : out) {
    if (is_digit(c)) {
      state = state == 0 ? 0 : state == 1 ? 2 : state == 4 ? 5 : state;
    } else if (c == '.') {
      if (state == 2) {
        c = 'f';
        state = 3;
      } else {
        state = 0;
      }
    } else if (is_exponent_letter(c)) {
      state = (state == 2 || state == 3) ? 4 : 0;
    } else if (c == '-' || c == '+') {
      if (state == 4) {
        c = c == '-' ? 'm' : 'p';
        state = 5;
      } else {
        state = 1;
      }
    } else if (is_separator(c)) {
      state = 1;
    } else {
      state = 0;
    }
  }
  return out;
}

std::vector<std::string> tokenize(const std::string& text) {
  std::vector<int32_t> offsets;
  return tokenize(text, offsets);
}

std::vector<std::string> tokenize(const std::string& text, std::vector<int32_t>& offsets) {
  std::string protected_text = const2name(text);
  std::vector<std::string> tokens;
  offsets.clear();
  std::string current;
  int32_t start = 0;
  for (size_t i = 0; i < protected_text.size(); ++i) {
    const char c = protected_text[i];
    if (is_single_token(c) || is_space(c)) {
      if (!current.empty()) {
        tokens.push_back(std::move(current));
        offsets.push_back(start);
        current.clear();
      }
      if (!is_space(c)) {
        tokens.emplace_back(1, c);
        offsets.push_back(static_cast<int32_t>(i));
      }
    } else {
      if (current.empty())
        start = static_cast<int32_t>(i);
      current += c;
    }
  }
  if (!current.empty()) {
    tokens.push_back(std::move(current));
    offsets.push_back(start);
  }
  for (const MergeRow& row : merge_rows)
    merge_pairs(tokens, offsets, row);
  for (std::string& token : tokens)
    if (is_protected_number(token))
      restore_number(token);
  return tokens;
}

} // namespace vlm
