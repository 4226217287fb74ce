// Syntax highlighting of the source view (TESSEL) and of the Verilog views. Each is a
// highlighter on one document; block comments that span lines carry their state from
// line to line.
#pragma once

#include <QRegularExpression>
#include <QSet>
#include <QSyntaxHighlighter>
#include <QTextCharFormat>

namespace vlm::ui {

// The formats both languages share, so that a comment or a number looks alike in every
// view.
struct CodeFormats {
  QTextCharFormat comment, directive, keyword, function, number;
  CodeFormats();
};

// A rule-driven highlighter: names that are keywords or (when followed by "(") functions,
// numbers, line comments and block comments.
class CodeHighlighter : public QSyntaxHighlighter {
  Q_OBJECT
public:
  CodeHighlighter(QTextDocument* document, QSet<QString> keywords, QSet<QString> functions,
                  QRegularExpression number, QRegularExpression directive);

protected:
  void highlightBlock(const QString& text) override;

private:
  // Formats `text` from `from` to `to`, outside comments.
  void format_code(const QString& text, int from, int to);

  CodeFormats formats_;
  QSet<QString> keywords_;
  QSet<QString> functions_;
  QRegularExpression number_;
  QRegularExpression directive_;
  QRegularExpression name_;
};

// TESSEL: "//" and "/* */" comments, directive lines ("#entry", "#inport", "#nonstop" and
// the property words of "#inport"), standard-function names, numbers.
CodeHighlighter* tessel_highlighter(QTextDocument* document);
// Verilog: keywords, system tasks and compiler directives, sized and plain numbers,
// comments.
CodeHighlighter* verilog_highlighter(QTextDocument* document);

} // namespace vlm::ui
