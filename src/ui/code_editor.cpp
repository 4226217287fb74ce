/*
 * Shows source text beside a painted margin of line numbers and error marks. set_marks stores each
 * marked line's messages as user data on that line's text block, and each named token as a
 * QTextCursor selection, so both travel with the text as it is edited. update_extra_selections
 * turns those cursors and the current line into highlight selections. The margin widget does no
 * painting of its own: its paint and tooltip events call back into the editor, which walks the
 * visible blocks to find each line's top in viewport coordinates.
 */
#include "ui/code_editor.h"

#include <QPainter>
#include <QTextBlock>
#include <QToolTip>

namespace vlm::ui {

namespace {

// The messages of a marked line; kept on the line's block, so the mark moves with it.
class MarkData : public QTextBlockUserData {
public:
  // One entry for each Mark that named this line, in the order set_marks received them;
  // mark_message joins them with newlines.
  QStringList messages;
};

MarkData* mark_of(const QTextBlock& block) {
  return dynamic_cast<MarkData*>(block.userData());
}

const QColor kMarkColor(200, 30, 30);
const QColor kCurrentLine(232, 242, 254);
const QColor kMarginBack(240, 240, 240);
const QColor kMarginText(130, 130, 130);

// The margin beside the text: it paints itself through the editor and shows a mark's
// messages as its tip.
class Margin : public QWidget {
public:
  explicit Margin(CodeEditor* editor) : QWidget(editor), editor_(editor) {}
  // Only the width matters here; the editor sets the margin's real geometry in resizeEvent.
  QSize sizeHint() const override { return {editor_->margin_width(), 0}; }

protected:
  void paintEvent(QPaintEvent* event) override { editor_->paint_margin(event); }
  // Tooltip events are consumed here even when the line has no mark, so a tip from another line is
  // hidden rather than left showing.
  bool event(QEvent* event) override {
    if (event->type() == QEvent::ToolTip) {
      auto* help = static_cast<QHelpEvent*>(event);
      const QString tip = editor_->mark_message(editor_->line_at(help->pos().y()));
      if (tip.isEmpty())
        QToolTip::hideText();
      else
        QToolTip::showText(help->globalPos(), tip, this);
      return true;
    }
    return QWidget::event(event);
  }

private:
  CodeEditor* editor_;
};

// The length of the token that starts at `col` of `text`: a name or number, or one or two
// operator characters.
int token_length(const QString& text, int col) {
  // Names and numbers may hold '_', '.' and a quote, so "1'b0" or "a.b" is one token. In "x <= y"
  // the result is 1 at column 0 and 2 at column 2.
  auto word = [](QChar c) { return c.isLetterOrNumber() || c == '_' || c == '.' || c == '\''; };
  if (col >= text.size())
    return 0;
  int end = col;
  if (word(text[col])) {
    while (end < text.size() && word(text[end]))
      ++end;
  } else {
    ++end;
    // A second operator character joins the first, as in "<=" or "->"; a following space or word
    // character does not.
    if (end < text.size() && !word(text[end]) && !text[end].isSpace())
      ++end;
  }
  return end - col;
}

} // namespace

CodeEditor::CodeEditor(QWidget* parent) : QPlainTextEdit(parent) {
  margin_ = new Margin(this);
  // A new line count can need another digit, so the width is recomputed on every change of line
  // count.
  connect(this, &QPlainTextEdit::blockCountChanged, this, [this] { update_margin_width(); });
  connect(this, &QPlainTextEdit::updateRequest, this,
          [this](const QRect& rect, int dy) { update_margin(rect, dy); });
  connect(this, &QPlainTextEdit::cursorPositionChanged, this,
          [this] { update_extra_selections(); });
  // Sets the viewport's left margin and the current-line tint before any signal has fired.
  update_margin_width();
  update_extra_selections();
}

int CodeEditor::margin_width() const {
  int digits = 1;
  // Counts the decimal digits of the highest line number: for 123 lines the loop runs twice and
  // digits ends at 3.
  for (int n = std::max(1, blockCount()); n >= 10; n /= 10)
    ++digits;
  // The digits, and room on their left for the error mark.
  return 6 + fontMetrics().height() + fontMetrics().horizontalAdvance(QLatin1Char('9')) * digits;
}

void CodeEditor::update_margin_width() {
  setViewportMargins(margin_width(), 0, 0, 0);
}

void CodeEditor::update_margin(const QRect& rect, int dy) {
  // A scroll moves the margin's pixels by the same amount; any other update repaints only the
  // strip beside the changed rectangle.
  if (dy)
    margin_->scroll(0, dy);
  else
    margin_->update(0, rect.y(), margin_->width(), rect.height());
  // An update that covers the whole viewport recomputes the width as well, in case the font or
  // line count changed.
  if (rect.contains(viewport()->rect()))
    update_margin_width();
}

void CodeEditor::resizeEvent(QResizeEvent* event) {
  QPlainTextEdit::resizeEvent(event);
  const QRect r = contentsRect();
  // The viewport keeps only a left margin, so the margin widget starts at the contents' top-left
  // and shares the viewport's vertical coordinates.
  margin_->setGeometry(QRect(r.left(), r.top(), margin_width(), r.height()));
}

void CodeEditor::paint_margin(QPaintEvent* event) {
  QPainter painter(margin_);
  painter.fillRect(event->rect(), kMarginBack);
  QTextBlock block = firstVisibleBlock();
  int top = qRound(blockBoundingGeometry(block).translated(contentOffset()).top());
  int bottom = top + qRound(blockBoundingRect(block).height());
  const int line_height = fontMetrics().height();
  const int current = textCursor().blockNumber();
  // Stops at the first block below the repainted area; hidden blocks are not drawn but still
  // advance top by their bounding height.
  while (block.isValid() && top <= event->rect().bottom()) {
    if (block.isVisible() && bottom >= event->rect().top()) {
      if (mark_of(block)) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(kMarkColor);
        // The mark is a filled circle two thirds of a line high, centred on the line at the
        // margin's left edge.
        const int d = line_height * 2 / 3;
        painter.drawEllipse(3, top + (line_height - d) / 2, d, d);
      }
      QFont f = painter.font();
      // The current line's number is bold; update_extra_selections repaints the margin on each
      // cursor move, so this follows the cursor.
      f.setBold(block.blockNumber() == current);
      painter.setFont(f);
      painter.setPen(mark_of(block) ? kMarkColor : kMarginText);
      painter.drawText(0, top, margin_->width() - 4, line_height, Qt::AlignRight,
                       QString::number(block.blockNumber() + 1));
    }
    block = block.next();
    top = bottom;
    bottom = top + qRound(blockBoundingRect(block).height());
  }
}

int CodeEditor::line_at(int y) const {
  // Uses the same block geometry as paint_margin; a y above the first visible block or below the
  // last block gives -1.
  QTextBlock block = firstVisibleBlock();
  int top = qRound(blockBoundingGeometry(block).translated(contentOffset()).top());
  while (block.isValid()) {
    const int bottom = top + qRound(blockBoundingRect(block).height());
    if (y >= top && y < bottom)
      return block.blockNumber();
    block = block.next();
    top = bottom;
  }
  return -1;
}

void CodeEditor::update_extra_selections() {
  QList<QTextEdit::ExtraSelection> selections;
  QTextEdit::ExtraSelection line;
  line.format.setBackground(kCurrentLine);
  // FullWidthSelection tints the whole line, not just its text; the cleared selection makes the
  // cursor's block the highlighted range.
  line.format.setProperty(QTextFormat::FullWidthSelection, true);
  line.cursor = textCursor();
  line.cursor.clearSelection();
  selections.append(line);
  for (const QTextCursor& token : tokens_) {
    if (!token.hasSelection())
      continue; // its text was deleted
    QTextEdit::ExtraSelection mark;
    mark.format.setUnderlineStyle(QTextCharFormat::WaveUnderline);
    mark.format.setUnderlineColor(kMarkColor);
    mark.format.setBackground(QColor(253, 226, 226));
    mark.cursor = token;
    selections.append(mark);
  }
  setExtraSelections(selections);
  margin_->update();
}

void CodeEditor::clear_marks() {
  // Detaching the MarkData removes a line's mark; tokens live in tokens_ and are dropped
  // separately.
  for (QTextBlock b = document()->begin(); b.isValid(); b = b.next())
    if (b.userData())
      b.setUserData(nullptr);
  tokens_.clear();
  update_extra_selections();
}

void CodeEditor::set_marks(const std::vector<Mark>& marks) {
  // Old marks go first, so repeated calls replace the marks rather than add to them.
  clear_marks();
  for (const Mark& m : marks) {
    QTextBlock block = document()->findBlockByNumber(m.line);
    // A line past the end gives an invalid block; such marks, and negative lines, are dropped
    // entirely, messages included.
    if (m.line < 0 || !block.isValid())
      continue;
    MarkData* data = mark_of(block);
    if (!data) {
      data = new MarkData;
      block.setUserData(data);
    }
    data->messages << m.message;
    if (m.col < 0)
      continue;
    // The column counts bytes of the line as the compiler read it.
    const QString text = block.text();
    const QByteArray bytes = text.toUtf8();
    if (m.col >= bytes.size())
      continue;
    // Decoding the first col bytes gives the QString index: in "é=x", where é takes two UTF-8
    // bytes, col 2 yields start 1, the '='.
    const int start = QString::fromUtf8(bytes.left(m.col)).size();
    const int length = token_length(text, start);
    if (length == 0)
      continue;
    QTextCursor token(document());
    token.setPosition(block.position() + start);
    // The document shifts anchor and position as text is inserted or removed before them, so the
    // underline follows the token.
    token.setPosition(block.position() + start + length, QTextCursor::KeepAnchor);
    tokens_.push_back(token);
  }
  update_extra_selections();
}

std::vector<int> CodeEditor::marked_lines() const {
  std::vector<int> lines;
  for (QTextBlock b = document()->begin(); b.isValid(); b = b.next())
    if (mark_of(b))
      lines.push_back(b.blockNumber());
  return lines;
}

QString CodeEditor::mark_message(int line) const {
  const MarkData* data = line < 0 ? nullptr : mark_of(document()->findBlockByNumber(line));
  return data ? data->messages.join('\n') : QString();
}

QStringList CodeEditor::marked_tokens() const {
  std::vector<QTextCursor> sorted = tokens_;
  // tokens_ keeps the order of set_marks' input, not of the text, hence the sort by current start.
  std::sort(sorted.begin(), sorted.end(), [](const QTextCursor& a, const QTextCursor& b) {
    return a.selectionStart() < b.selectionStart();
  });
  QStringList out;
  for (const QTextCursor& c : sorted)
    if (c.hasSelection())
      out << c.selectedText();
  return out;
}

bool CodeEditor::goto_line(int line) {
  const QTextBlock block = document()->findBlockByNumber(line);
  if (line < 0 || !block.isValid())
    return false;
  QTextCursor c(document());
  c.setPosition(block.position());
  // length() counts the block separator, so minus one stops before the line end.
  c.setPosition(block.position() + block.length() - 1, QTextCursor::KeepAnchor);
  setTextCursor(c);
  centerCursor();
  setFocus();
  return true;
}

bool CodeEditor::find_next(const QString& text) {
  if (text.isEmpty())
    return false;
  // Searching from the current cursor means a selected match starts the next search after it.
  QTextCursor found = document()->find(text, textCursor());
  if (found.isNull())
    found = document()->find(text, 0); // from the start again
  if (found.isNull())
    return false;
  setTextCursor(found);
  centerCursor();
  return true;
}

} // namespace vlm::ui
