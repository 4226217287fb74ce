/*
 * Builds the three Help windows and the helper that places them over an owner. Manual keeps the
 * manual text with CR LF line ends for searching, while its text area shows the same text with LF
 * ends, so search positions are converted before selection. Its search button is a small state
 * machine: a new key lists every match, later presses step through them, and stepping past the
 * last resets the controls. CM wraps a text browser whose back and forward buttons follow the
 * browser's history.
 */
#include "ui/help_windows.h"

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QScrollBar>
#include <QTextBrowser>
#include <QUrl>

#include "ui/fonts.h"

namespace vlm::ui {

// Built once on first call and shared; each entry is matched literally against the manual text, so
// its exact characters matter.
const std::vector<QString>& manual_topics() {
  static const std::vector<QString> topics = {
      QString::fromUtf8("・起動画面"),
      QString::fromUtf8("　- プルダウンメニュー"),
      QString::fromUtf8("　- ボタン"),
      QString::fromUtf8("　- ラジオボタン"),
      QString::fromUtf8("・コンパイラ指示画面"),
      QString::fromUtf8("　- エントリー選択ボックス"),
      QString::fromUtf8("　- 入力選択ボックス"),
      QString::fromUtf8("　- テストベクタ生成制御"),
      QString::fromUtf8("　- 遅延情報の編集"),
      QString::fromUtf8("　- 入力信号線属性の設定"),
      QString::fromUtf8("　- closeボタン"),
      QString::fromUtf8("・処理条件の設定"),
      QString::fromUtf8("　- ボタン"),
      QString::fromUtf8("　- compileページ"),
      QString::fromUtf8("　- timingページ"),
      QString::fromUtf8("　- checkページ"),
      QString::fromUtf8("・出力画面とこれを格納するファイル"),
      QString::fromUtf8("・TESSEL言語仕様"),
      QString::fromUtf8("　- 文と行"),
      QString::fromUtf8("　- コメント"),
      QString::fromUtf8("　- リンク"),
      QString::fromUtf8("　- 定数"),
      QString::fromUtf8("　- リンクリスト"),
      QString::fromUtf8("　- 手続き宣言文"),
      QString::fromUtf8("　- 代入文"),
      QString::fromUtf8("・演算子"),
      QString::fromUtf8("　- 四則演算"),
      QString::fromUtf8("　- 論理演算"),
      QString::fromUtf8("　- 比較演算"),
      QString::fromUtf8("　- 単項演算子"),
      QString::fromUtf8("　- 条件式"),
      QString::fromUtf8("　- かっこ"),
      QString::fromUtf8("　- 代入演算子"),
      QString::fromUtf8("・標準手続き"),
      QString::fromUtf8("　- 数値演算手続き"),
      QString::fromUtf8("　- 論理演算手続き"),
      QString::fromUtf8("　- if手続き"),
      QString::fromUtf8("　- 信号の加工"),
      QString::fromUtf8("　- フラグの数値化"),
      QString::fromUtf8("・コンパイラ指示行"),
      QString::fromUtf8("　- #entry"),
      QString::fromUtf8("　- #inport"),
      QString::fromUtf8("　- #nonstop"),
  };
  return topics;
}

// Index i here describes manual_topics()[i], so the two lists must keep the same length and order.
const std::vector<QString>& manual_topic_titles() {
  static const std::vector<QString> titles = {
      "start screen",
      "pull-down menus",
      "buttons",
      "radio buttons",
      "compiler directive screen",
      "entry selection box",
      "input selection box",
      "test-vector generation control",
      "editing delay information",
      "setting input signal attributes",
      "close button",
      "processing settings",
      "buttons",
      "compile page",
      "timing page",
      "check page",
      "output views and their files",
      "TESSEL language",
      "statements and lines",
      "comments",
      "links",
      "constants",
      "link lists",
      "procedure declarations",
      "assignment statements",
      "operators",
      "arithmetic",
      "logic operations",
      "comparisons",
      "unary operators",
      "conditional expressions",
      "parentheses",
      "assignment operators",
      "standard procedures",
      "numeric procedures",
      "logic procedures",
      "the if procedure",
      "signal conversion",
      "flags as numbers",
      "compiler directive lines",
      "the entry directive",
      "the inport directive",
      "the nonstop directive",
  };
  return titles;
}

// The window is shown before it is measured because its frame geometry is only known once shown.
void show_over(QWidget* window, const QWidget* owner) {
  // Shown first: a window has its size (and its frame) once it is shown.
  window->show();
  // Without an owner the window stays where the window system put it.
  if (owner) {
    QRect frame = window->frameGeometry();
    frame.moveCenter(owner->frameGeometry().center());
    if (const QScreen* screen = owner->screen()) {
      const QRect room = screen->availableGeometry();
      // Each clamp keeps the frame on the owner's screen, preferring the top-left edge if the
      // window is larger than the screen. Example: screen 0 to 1919 wide, frame 800 wide centred
      // at left 1500: the upper bound is max(0, 1919 - 800) = 1119, so the window moves to x 1119.
      frame.moveLeft(std::clamp(frame.left(), room.left(),
                                std::max(room.left(), room.right() - frame.width())));
      frame.moveTop(std::clamp(frame.top(), room.top(),
                               std::max(room.top(), room.bottom() - frame.height())));
    }
    window->move(frame.topLeft());
  }
  window->raise();
  window->activateWindow();
}

// ---- Manual ----

Manual::Manual(const QString& help_file) {
  // Help windows are made with new and no parent, so deleting on close is what frees them.
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle("Velmora: Help - Help");
  setFont(fixed_font(12));
  resize(1047, 457);

  // An explicit path skips the lookup; an empty result leaves the file unopened and the manual
  // text empty.
  const QString path = help_file.isEmpty() ? find_data_file("help.txt") : help_file;
  QFile file(path);
  // Lines are split on LF and a trailing CR is dropped, so LF and CR LF files both become CR LF
  // text.
  if (!path.isEmpty() && file.open(QIODevice::ReadOnly)) {
    // One CR LF after every line, whatever the file's own line ends are.
    for (QString line : QString::fromUtf8(file.readAll()).split('\n')) {
      if (line.endsWith('\r'))
        line.chop(1);
      manual_text_ += line + "\r\n";
    }
    // Splitting a file that ends in a newline gives an empty last piece, which would add an extra
    // CR LF; it is removed here.
    if (manual_text_.endsWith("\r\n\r\n"))
      manual_text_.chop(2);
  }

  topics_ = new QComboBox(this);
  topics_->setPlaceholderText(QString::fromUtf8("トピックスを選択してください"));
  // Each heading is searched for as written; the list also says what it means.
  for (size_t i = 0; i < manual_topics().size(); ++i) {
    const QString& t = manual_topics()[i];
    // The item's data holds the bare heading, while its shown text adds the English meaning.
    topics_->addItem(t + "  (" + manual_topic_titles()[i] + ")", t);
  }
  // With no current item, choosing any topic, even the first, emits activated.
  topics_->setCurrentIndex(-1);
  connect(topics_, &QComboBox::activated, this, [this](int i) { choose_topic(i); });

  label_ = new QLabel("search key", this);
  label_->setAlignment(Qt::AlignCenter);
  key_ = new QLineEdit(this);
  search_ = new QPushButton("search", this);
  connect(search_, &QPushButton::clicked, this, [this] { search(); });
  connect(key_, &QLineEdit::returnPressed, this, [this] { search(); });
  exit_ = new QPushButton("exit", this);
  connect(exit_, &QPushButton::clicked, this, &QWidget::close);

  text_ = new QPlainTextEdit(this);
  text_->setLineWrapMode(QPlainTextEdit::NoWrap);
  text_->setReadOnly(false);
  // An empty manual text, whether the file is missing or empty, shows an explanation instead;
  // otherwise the text area receives the LF form of the manual text.
  if (manual_text_.isEmpty())
    text_->setPlainText("help.txt was not found. The manual is the file help.txt; the "
                        "program looks for it in the working directory, beside the program "
                        "and in its installed data folder (share/velmora).");
  else
    text_->setPlainText(QString(manual_text_).replace("\r\n", "\n"));
  // The view starts at the top of the text rather than where setPlainText left the cursor.
  QTextCursor c = text_->textCursor();
  c.movePosition(QTextCursor::Start);
  text_->setTextCursor(c);
}

void Manual::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  const int w = width();
  const int h = height();
  // The controls are placed from the right edge leftwards with fixed widths and 6-pixel gaps; only
  // the topic list and the text area grow with the window, and the topic list is kept at least 100
  // wide.
  topics_->setGeometry(8, 8, std::max(w - 513, 100), 28);
  exit_->setGeometry(w - 8 - 70, 8, 70, 28);
  search_->setGeometry(w - 8 - 70 - 6 - 80, 8, 80, 28);
  key_->setGeometry(w - 8 - 70 - 6 - 80 - 6 - 157, 8, 157, 28);
  label_->setGeometry(w - 8 - 70 - 6 - 80 - 6 - 157 - 6 - 150, 8, 150, 28);
  text_->setGeometry(8, 64, std::max(w - 16, 0), std::max(h - 72, 0));
}

// Positions in the text area count LF line ends; the manual text counts CR LF. Each
// position of the manual text maps to the text area by dropping the CRs before it.
static int area_pos(const QString& manual, int pos) {
  // Example: manual "ab\r\ncd", pos 5 (the 'd'): one CR comes before it, so the area position is
  // 4, which is the 'd' in "ab\ncd".
  int crs = 0;
  for (int i = 0; i < pos && i < manual.size(); ++i)
    if (manual[i] == '\r')
      ++crs;
  return pos - crs;
}

void Manual::disp_pos(int start, int length) {
  // The cursor first goes to the end and then back to the range, so scrolling to the range comes
  // from below and leaves it near the top of the view instead of at the bottom.
  const QString shown = text_->toPlainText();
  QTextCursor c = text_->textCursor();
  c.setPosition(static_cast<int>(shown.size()));
  text_->setTextCursor(c);
  text_->ensureCursorVisible();
  // Anchor at `start`, cursor at `start + length`, so the range is selected.
  c.setPosition(start);
  c.setPosition(start + length, QTextCursor::KeepAnchor);
  text_->setTextCursor(c);
  text_->ensureCursorVisible();
  text_->setFocus();
}

void Manual::choose_topic(int index) {
  const auto& topics = manual_topics();
  if (index < 0 || index >= static_cast<int>(topics.size()))
    return;
  const QString& topic = topics[static_cast<size_t>(index)];
  // The shown text is searched, so the position is already in LF terms and needs no conversion;
  // only the first case-sensitive occurrence is used, and a heading that is not found leaves the
  // view unchanged.
  const int at = text_->toPlainText().indexOf(topic, 0, Qt::CaseSensitive);
  if (at >= 0)
    disp_pos(at, static_cast<int>(topic.size()));
}

void Manual::search() {
  const QString key = key_->text();
  if (key.isEmpty())
    return;
  // A fresh search happens when the button reads "search" or the key has changed since the last
  // one; otherwise the press means "next".
  if (search_->text() == "search" || key != key_word_) {
    key_word_ = key;
    key_pos_.clear();
    idx_ = 0;
    // Each search resumes after the previous match, so matches never overlap: "aa" in "aaaa" is
    // found at 0 and 2.
    for (qsizetype at = manual_text_.indexOf(key); at >= 0;
         at = manual_text_.indexOf(key, at + key.size()))
      key_pos_.push_back(static_cast<int>(at));
    if (key_pos_.empty()) {
      label_->setText("not found");
      search_->setText("search");
      return;
    }
    // Matches are counted from 1 in the label.
    label_->setText(QString("1 / %1").arg(key_pos_.size()));
    disp_pos(area_pos(manual_text_, key_pos_[0]), static_cast<int>(key.size()));
    // With one match the button stays "search", so pressing again repeats the search instead of
    // stepping.
    search_->setText(key_pos_.size() > 1 ? "next" : "search");
    return;
  }
  ++idx_;
  // Stepping past the last match resets the button, the label and the key field.
  if (idx_ >= static_cast<int>(key_pos_.size())) {
    search_->setText("search");
    label_->setText("search key");
    key_->clear();
    idx_ = 0;
    return;
  }
  // key_pos_ holds positions in the CR LF manual text, so each is converted to the text area's LF
  // positions before selecting.
  disp_pos(area_pos(manual_text_, key_pos_[static_cast<size_t>(idx_)]),
           static_cast<int>(key.size()));
  label_->setText(QString("%1 / %2").arg(idx_ + 1).arg(key_pos_.size()));
}

// ---- HelpWindow ----

HelpWindow::HelpWindow() {
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle("Velmora: Help - Version");
  resize(497, 143);
  label_ = new QLabel("\nVelmora\n Version: 1.08g", this);
  label_->setFont(fixed_font(12));
  label_->setAlignment(Qt::AlignCenter);
  label_->setGeometry(0, 0, 497, 112);
  auto* close = new QPushButton("Close", this);
  // The button is centred horizontally under the label.
  close->setGeometry(497 / 2 - 40, 112, 80, 28);
  connect(close, &QPushButton::clicked, this, &QWidget::close);
}

// ---- CM ----

QString home_page_url() {
  const QString path = find_data_file("docs/home/index.html");
  // An empty string means the page was not found; CM then shows a short notice instead of loading
  // it.
  return path.isEmpty() ? QString() : QUrl::fromLocalFile(path).toString();
}

CM::CM(const QString& url_str, int height) {
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle("Velmora home page");
  resize(1264, height);
  view_ = new QTextBrowser(this);
  // Links are followed inside this browser only; links to other sites are not handed to an outside
  // browser.
  view_->setOpenLinks(true);
  view_->setOpenExternalLinks(false);
  QFont arial("Arial", 12);
  back_ = new QPushButton("back", this);
  forward_ = new QPushButton("forward", this);
  close_ = new QPushButton("close", this);
  for (QPushButton* b : {back_, forward_, close_})
    b->setFont(arial);
  back_->setGeometry(1264 - 3 * 90, 4, 84, 28);
  forward_->setGeometry(1264 - 2 * 90, 4, 84, 28);
  close_->setGeometry(1264 - 90, 4, 84, 28);
  view_->setGeometry(0, 36, 1264, std::max(height - 36, 100));
  connect(back_, &QPushButton::clicked, view_, &QTextBrowser::backward);
  connect(forward_, &QPushButton::clicked, view_, &QTextBrowser::forward);
  connect(close_, &QPushButton::clicked, this, &QWidget::close);
  // The back and forward buttons are refreshed whenever the page or the history changes.
  connect(view_, &QTextBrowser::sourceChanged, this, [this] { update_buttons(); });
  connect(view_, &QTextBrowser::historyChanged, this, [this] { update_buttons(); });
  if (url_str.isEmpty())
    view_->setHtml("<h1>Velmora</h1><p>The home page (docs/home/index.html) was not found "
                   "beside the program.</p>");
  else
    view_->setSource(QUrl(url_str));
  // Sets the starting state of the buttons for the first page.
  update_buttons();
}

void CM::update_buttons() {
  back_->setEnabled(view_->isBackwardAvailable());
  forward_->setEnabled(view_->isForwardAvailable());
}

} // namespace vlm::ui
