/*
 * Colours source text one line (block) at a time: highlightBlock splits each line into comment and
 * code stretches and hands the code stretches to format_code. format_code applies directive,
 * number, then keyword and function formats, so a later format replaces an earlier one on the same
 * characters. The block state records whether a line ends inside an unclosed block comment, so the
 * next line begins as comment. The two factory functions share this class and differ only in their
 * word sets and patterns.
 */
#include "ui/highlighters.h"

#include "graph/link.h"

namespace vlm::ui {

namespace {

// previousBlockState is -1 for the first line, which is not kInComment and so counts as code.
enum BlockState { kCode = 0, kInComment = 1 };

} // namespace

CodeFormats::CodeFormats() {
  comment.setForeground(QColor(0, 128, 0));
  comment.setFontItalic(true);
  directive.setForeground(QColor(128, 0, 160));
  directive.setFontWeight(QFont::Bold);
  keyword.setForeground(QColor(0, 0, 192));
  keyword.setFontWeight(QFont::Bold);
  function.setForeground(QColor(0, 118, 140));
  number.setForeground(QColor(190, 90, 0));
}

CodeHighlighter::CodeHighlighter(QTextDocument* document, QSet<QString> keywords,
                                 QSet<QString> functions, QRegularExpression number,
                                 QRegularExpression directive)
    : QSyntaxHighlighter(document), keywords_(std::move(keywords)),
      functions_(std::move(functions)), number_(std::move(number)),
      directive_(std::move(directive)), name_("[A-Za-z_][A-Za-z0-9_]*") {}

void CodeHighlighter::highlightBlock(const QString& text) {
  // Defaults to code; only an unclosed block comment below sets kInComment, which makes Qt
  // rehighlight the next line when this state changes.
  setCurrentBlockState(kCode);
  int pos = 0;
  if (previousBlockState() == kInComment) {
    const int close = text.indexOf("*/");
    if (close < 0) {
      setFormat(0, static_cast<int>(text.size()), formats_.comment);
      setCurrentBlockState(kInComment);
      return;
    }
    setFormat(0, close + 2, formats_.comment);
    pos = close + 2;
  }
  while (pos < text.size()) {
    const int block = text.indexOf("/*", pos);
    const int line = text.indexOf("//", pos);
    if (line >= 0 && (block < 0 || line < block)) {
      format_code(text, pos, line);
      setFormat(line, static_cast<int>(text.size()) - line, formats_.comment);
      return;
    }
    // No more comments on this line: the rest is code.
    if (block < 0) {
      format_code(text, pos, static_cast<int>(text.size()));
      return;
    }
    format_code(text, pos, block);
    const int close = text.indexOf("*/", block + 2);
    if (close < 0) {
      setFormat(block, static_cast<int>(text.size()) - block, formats_.comment);
      setCurrentBlockState(kInComment);
      return;
    }
    setFormat(block, close + 2 - block, formats_.comment);
    pos = close + 2;
  }
}

void CodeHighlighter::format_code(const QString& text, int from, int to) {
  // Patterns run on the stretch alone, so "^" and the lookarounds see only this stretch, and every
  // match offset is shifted back by `from`.
  const QString part = text.mid(from, to - from);
  for (auto it = directive_.globalMatch(part); it.hasNext();) {
    const QRegularExpressionMatch m = it.next();
    setFormat(from + static_cast<int>(m.capturedStart()), static_cast<int>(m.capturedLength()),
              formats_.directive);
  }
  for (auto it = number_.globalMatch(part); it.hasNext();) {
    const QRegularExpressionMatch m = it.next();
    setFormat(from + static_cast<int>(m.capturedStart()), static_cast<int>(m.capturedLength()),
              formats_.number);
  }
  for (auto it = name_.globalMatch(part); it.hasNext();) {
    const QRegularExpressionMatch m = it.next();
    const int start = static_cast<int>(m.capturedStart());
    const int end = static_cast<int>(m.capturedEnd());
    // A name that continues a number ("8'hff", "1e5") is part of it.
    if (start > 0 && (part[start - 1].isDigit() || part[start - 1] == '\''))
      continue;
    const QString word = m.captured();
    if (keywords_.contains(word)) {
      setFormat(from + start, end - start, formats_.keyword);
      continue;
    }
    // Spaces between the name and "(" are allowed, so "f (x)" counts as a call; a listed name not
    // followed by "(" stays plain.
    int next = end;
    while (next < part.size() && part[next].isSpace())
      ++next;
    if (next < part.size() && part[next] == '(' && functions_.contains(word))
      setFormat(from + start, end - start, formats_.function);
  }
}

CodeHighlighter* tessel_highlighter(QTextDocument* document) {
  QSet<QString> functions;
  // Unnamed entries and names starting with '_' are left out of the function set.
  for (const StdFunc& f : std_funcs())
    if (!f.name.empty() && f.name[0] != '_')
      functions.insert(QString::fromStdString(f.name));
  // The property words of "#inport" lines.
  const QSet<QString> keywords = {"man",       "exp",       "of",       "uf",       "nan",
                                  "man_delay", "exp_delay", "of_delay", "uf_delay", "nan_delay"};
  // A number is digits with an optional fraction and an optional exponent-like suffix using e, d
  // or b; the lookarounds stop digits inside names such as "x12" from matching. A directive is a
  // '#' and its letters at the start of the stretch, after optional spaces.
  return new CodeHighlighter(
      document, keywords, functions,
      QRegularExpression(
          "(?<![A-Za-z0-9_.])[0-9]+(\\.[0-9]*)?([eEdDbB][-+]?[0-9]+)?(?![A-Za-z0-9_])"),
      QRegularExpression("^\\s*#\\s*[A-Za-z_]*"));
}

CodeHighlighter* verilog_highlighter(QTextDocument* document) {
  // Names in this set are formatted as keywords wherever they appear, since the function set here
  // is empty.
  const QSet<QString> keywords = {
      "module",    "endmodule",  "input",    "output",      "inout",   "wire",     "reg",
      "assign",    "always",     "initial",  "begin",       "end",     "if",       "else",
      "posedge",   "negedge",    "or",       "and",         "not",     "signed",   "unsigned",
      "parameter", "localparam", "integer",  "for",         "while",   "repeat",   "forever",
      "case",      "casez",      "casex",    "endcase",     "default", "function", "endfunction",
      "task",      "endtask",    "generate", "endgenerate", "genvar",  "real",     "time"};
  // The first number form covers sized and unsized based literals such as "8'hff" or "'b1"; the
  // second covers plain decimals with '_' separators. Names starting with '$' or '`' take the
  // directive format.
  return new CodeHighlighter(
      document, keywords, {},
      QRegularExpression("([0-9]+)?'[sS]?[bBoOdDhH][0-9a-fA-FxXzZ_?]+|"
                         "(?<![A-Za-z0-9_$])[0-9][0-9_]*(\\.[0-9]+)?(?![A-Za-z0-9_])"),
      QRegularExpression("[$`][A-Za-z_][A-Za-z0-9_]*"));
}

} // namespace vlm::ui
