// The three windows of the Help menu, each independent and not modal:
//   Manual      the user manual read from "help.txt", with a topic list and a keyword
//               search ("search" / "next", "1 / 3", "not found");
//   HelpWindow  the product name and version;
//   CM          a page view with back, forward and close, opened on the home page that
//               ships with the program (no network needed).
#pragma once

#include <QString>
#include <QWidget>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTextBrowser;

namespace vlm::ui {

// Shows `window` (a window of its own) centred over `owner` and inside the owner's screen.
void show_over(QWidget* window, const QWidget* owner);

// The topics of the manual, in the order of its table of contents; each is a heading
// written exactly so in help.txt.
const std::vector<QString>& manual_topics();
// What each topic means, in English, in the same order.
const std::vector<QString>& manual_topic_titles();

class Manual : public QWidget {
  Q_OBJECT
public:
  // Reads `help_file` (by default "help.txt", looked up from the working directory).
  explicit Manual(const QString& help_file = QString());

  void choose_topic(int index);
  void search();
  // Selects [start, start + length) and scrolls it to the top of the view.
  void disp_pos(int start, int length);

  QComboBox* topic_list() const { return topics_; }
  QLabel* key_label() const { return label_; }
  QLineEdit* key_field() const { return key_; }
  QPushButton* search_button() const { return search_; }
  QPlainTextEdit* text_area() const { return text_; }
  const QString& manual_text() const { return manual_text_; }

protected:
  void resizeEvent(QResizeEvent* event) override;

private:
  QString manual_text_;
  QString key_word_;
  std::vector<int> key_pos_;
  int idx_ = 0;
  QComboBox* topics_ = nullptr;
  QLabel* label_ = nullptr;
  QLineEdit* key_ = nullptr;
  QPushButton* search_ = nullptr;
  QPushButton* exit_ = nullptr;
  QPlainTextEdit* text_ = nullptr;
};

class HelpWindow : public QWidget {
  Q_OBJECT
public:
  HelpWindow();
  QLabel* label() const { return label_; }

private:
  QLabel* label_ = nullptr;
};

// The address of the home page that ships with the program.
QString home_page_url();

class CM : public QWidget {
  Q_OBJECT
public:
  CM(const QString& url_str, int height);

  QTextBrowser* view() const { return view_; }
  QPushButton* back_button() const { return back_; }
  QPushButton* forward_button() const { return forward_; }

private:
  void update_buttons();

  QTextBrowser* view_ = nullptr;
  QPushButton* back_ = nullptr;
  QPushButton* forward_ = nullptr;
  QPushButton* close_ = nullptr;
};

} // namespace vlm::ui
