// Source reader and tokeniser: physical lines, comments, continued lines, indentation,
// number protection and the cutting of a logical line into tokens.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "workbench/messages.h"

namespace vlm {

struct LogicalLine {
  int32_t ln = -1;       // index of its last physical line
  int32_t first_ln = -1; // index of its first physical line
  int32_t level = 0;     // leading spaces of its first physical line
  std::string text;      // comments removed, continued lines joined
  // Where the pieces of `text` come from: the piece starting at `offset` of `text` is
  // the text of physical line `ln` from column `col` on.
  struct Piece {
    int32_t offset = 0;
    int32_t ln = -1;
    int32_t col = 0;
  };
  std::vector<Piece> pieces;
  // The source line and column of the character at `offset` of `text`.
  SourcePos pos_at(size_t offset) const;
};

// The source text split at every CR LF and at every "$".
std::vector<std::string> physical_lines(const std::string& text);
// Comment removal and joining of lines that end with an operator character.
std::vector<LogicalLine> logical_lines(const std::string& text);
// Rewrites the "." and the exponent sign of numeric constants as letters ("f", "m", "p"),
// so that the tokeniser keeps each number in one token.
std::string const2name(const std::string& text);
// The tokens of a logical line (after const2name), with operator pairs merged and the
// protected numbers restored.
std::vector<std::string> tokenize(const std::string& text);
// The same, with the offset in `text` of each token's first character in `offsets`.
std::vector<std::string> tokenize(const std::string& text, std::vector<int32_t>& offsets);

} // namespace vlm
