// The text editor of every view: a plain-text editor with a margin of line numbers, the
// lines that hold errors marked in that margin (the marks move with their lines while the
// text is edited), the token a message names underlined, the cursor's line tinted, and
// go-to-line and find. The main window shows one per view, each with its own document,
// so that switching views keeps every view's undo history, cursor and scroll position.
#pragma once

#include <QPlainTextEdit>
#include <QString>
#include <vector>

namespace vlm::ui {

class CodeEditor : public QPlainTextEdit {
  Q_OBJECT
public:
  explicit CodeEditor(QWidget* parent = nullptr);

  // One error mark: the 0-based line, the column (in bytes of the line's UTF-8 text) of
  // the token the message names (-1: none), and the message shown as the mark's tip.
  struct Mark {
    int line = -1;
    int col = -1;
    QString message;
  };
  // Replaces the marks; a line may carry several messages. Marks outside the text are
  // ignored.
  void set_marks(const std::vector<Mark>& marks);
  void clear_marks();
  // The 0-based lines that carry a mark now (they follow edits).
  std::vector<int> marked_lines() const;
  // The messages of the mark on `line`, one per line of the text; "" when none.
  QString mark_message(int line) const;
  // The texts of the underlined tokens, in the order of the text.
  QStringList marked_tokens() const;

  // Selects the 0-based line `line` (without its line end) and shows it; false when the
  // text has no such line.
  bool goto_line(int line);
  // Selects the next occurrence of `text` after the cursor, wrapping at the end; false
  // when the text holds none.
  bool find_next(const QString& text);

  // The width of the line-number margin.
  int margin_width() const;
  QWidget* margin() const { return margin_; }
  void paint_margin(QPaintEvent* event);
  // The 0-based line beside the margin's point `y`, or -1.
  int line_at(int y) const;

protected:
  void resizeEvent(QResizeEvent* event) override;

private:
  void update_margin_width();
  void update_margin(const QRect& rect, int dy);
  void update_extra_selections();

  QWidget* margin_ = nullptr;
  std::vector<QTextCursor> tokens_; // the underlined tokens (they follow edits)
};

} // namespace vlm::ui
