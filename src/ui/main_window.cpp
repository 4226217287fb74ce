#include "ui/main_window.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeySequence>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QResizeEvent>
#include <QScrollBar>
#include <QShortcut>
#include <QSplitter>
#include <QTableWidget>
#include <QTextBlock>
#include <QVBoxLayout>
#include <fstream>

#include "front/compile_commons.h"
#include "front/proc.h"
#include "graph/link.h"
#include "ui/entry_editor.h"
#include "ui/environ_editor.h"
#include "ui/fonts.h"
#include "ui/help_windows.h"
#include "workbench/error_list.h"

namespace vlm::ui {

namespace {

// Window geometry: the split area starts below the menus, the command panel and the
// progress bar; the message list takes 130 pixels of it while it holds messages.
constexpr int kSplitTop = 86;
constexpr int kMargin = 16;
constexpr int kListHeight = 130;
constexpr int kPanelWidth = 818;
constexpr int kPanelHeight = 37;
constexpr int kMenuHeight = 42;
constexpr int kProgressTop = 38;
constexpr int kProgressHeight = 10;
constexpr int kProgressSteps = 100;

// One view: its key, radio button, View menu item, and the files it saves to.
struct ViewRow {
  const char* key;
  const char* radio;
  const char* menu_item;
  const char* extension; // nullptr: the view saves nothing
  const char* filter;
  const char* title;
};

const ViewRow kViews[] = {
    {"tessel", "tessel", "tessel(&M)", ".tessel", "tessel file|*.tessel|all files|*.*",
     "tessel file"},
    {"func", "func", "func(&F)", ".func", "func file|*.func|all files|*.*", "func file"},
    {"node", "node", "node(&N)", ".node", "node file|*.node|all files|*.*", "node file"},
    {"vlog", "verilog", "Verilog(&V)", ".v", "verilog file|*.v|all files|*.*", "verilog file"},
    {"log", "log", "log(&L)", ".log", "log file|*.log|all files|*.*", "log file"},
    {"csv", "csv", "csv(&C)", nullptr, nullptr, nullptr},
    // The design report and the self-checking testbench: View menu items only.
    {"rpt", nullptr, "report(&P)", ".rpt", "report file|*.rpt|all files|*.*", "report file"},
    {"tb", nullptr, "testbench(&B)", "_tb.v", "testbench file|*_tb.v|all files|*.*",
     "testbench file"},
};

const ViewRow* view_row(const QString& key) {
  for (const ViewRow& row : kViews)
    if (key == row.key)
      return &row;
  return nullptr;
}

// The Workbench's texts end their lines with CR LF; the text area works with LF alone.
QString to_display(const std::string& text) {
  QString s = QString::fromStdString(text);
  s.replace("\r\n", "\n");
  return s;
}

std::string from_display(const QString& text) {
  QString s = text;
  s.replace("\r\n", "\n");
  s.replace('\n', "\r\n");
  return s.toStdString();
}

} // namespace

MainWindow::MainWindow(Dialogs* dialogs, const std::string& settings_file) {
  if (!dialogs) {
    own_dialogs_ = std::make_unique<QtDialogs>();
    dialogs = own_dialogs_.get();
  }
  dialogs_ = dialogs;
  setWindowTitle("Velmora");
  setFont(fixed_font(12));

  build_menus();
  build_panel();

  progress_ = new QProgressBar(this);
  progress_->setTextVisible(false);
  progress_->setRange(0, kProgressSteps);
  progress_->setValue(0);

  split_ = new QSplitter(Qt::Vertical, this);
  split_->setHandleWidth(2);
  messages_ = new QListWidget(split_);
  messages_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  connect(messages_, &QListWidget::itemDoubleClicked, this,
          [this](QListWidgetItem* item) { goto_message(messages_->row(item)); });
  lower_ = new QWidget(split_);
  auto* lower_layout = new QVBoxLayout(lower_);
  lower_layout->setContentsMargins(0, 0, 0, 0);
  text_ = new QPlainTextEdit(lower_);
  text_->setLineWrapMode(QPlainTextEdit::NoWrap);
  text_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  text_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  text_->setFont(fixed_font(12));
  grid_ = new QTableWidget(lower_);
  grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grid_->hide();
  lower_layout->addWidget(text_);
  lower_layout->addWidget(grid_);
  split_->addWidget(messages_);
  split_->addWidget(lower_);
  split_->setCollapsible(0, true);

  auto* save_key = new QShortcut(QKeySequence("Ctrl+S"), text_);
  save_key->setContext(Qt::WidgetShortcut);
  connect(save_key, &QShortcut::activated, this, [this] { save_file(workbench_->top_name); });
  auto* select_key = new QShortcut(QKeySequence("Ctrl+A"), text_);
  select_key->setContext(Qt::WidgetShortcut);
  connect(select_key, &QShortcut::activated, text_, &QPlainTextEdit::selectAll);

  workbench_ = std::make_unique<Workbench>(this, settings_file);
  resize(1264, 563);
  set_list_visible(false);
  radio("tessel")->setChecked(true);
  availability_changed();
  lay_out();
}

MainWindow::~MainWindow() = default;

void MainWindow::build_menus() {
  menu_bar_ = new QMenuBar(this);
  auto add = [this](QMenu* menu, const char* text, auto&& fn) {
    QAction* a = menu->addAction(text);
    connect(a, &QAction::triggered, this, fn);
    actions_.push_back(a);
    return a;
  };
  QMenu* file = menu_bar_->addMenu("File(&F)");
  add(file, "New(&N)", [this] { new_command(); });
  add(file, "Open(&O)", [this] { open_command(); });
  add(file, "Save(&S)", [this] { save_file(workbench_->top_name); });
  add(file, "SaveAs(&A)", [this] { save_file(""); });
  add(file, "Exit(&X)", [this] { exit_menu(); });

  run_menu_ = menu_bar_->addMenu("Run(&R)");
  add(run_menu_, "Compile(&C)", [this] { compile_command(); });
  add(run_menu_, "Timing(&T)", [this] { timing_command(); });
  add(run_menu_, "Check(&K)", [this] { check_command(); });

  QMenu* edit = menu_bar_->addMenu("Edit(&E)");
  add(edit, "Cut(&X)", [this] { text_->cut(); });
  add(edit, "Copy(&C)", [this] { text_->copy(); });
  add(edit, "Paste(&V)", [this] { text_->paste(); });
  add(edit, "SelectAll(&A)", [this] { text_->selectAll(); });
  add(edit, "Environ(&E)", [this] { environ_command(); });

  view_menu_ = menu_bar_->addMenu("View(&V)");
  for (const ViewRow& row : kViews) {
    const QString key = row.key;
    add(view_menu_, row.menu_item, [this, key] {
      workbench_->disp_text = key.toStdString();
      disp(workbench_->disp_text);
    });
  }

  QMenu* help = menu_bar_->addMenu("Help(&H)");
  add(help, "Help(&H)", [] { (new Manual())->show(); });
  add(help, "Version(&V)", [] { (new HelpWindow())->show(); });
  add(help, "Info:Web(&I)", [] { (new CM(home_page_url(), 880))->show(); });
}

void MainWindow::build_panel() {
  panel_ = new QWidget(this);
  panel_->setFont(fixed_font(10));
  auto* row = new QHBoxLayout(panel_);
  row->setContentsMargins(2, 2, 2, 2);
  auto add_button = [this, row](const char* caption, auto&& fn) {
    auto* b = new QPushButton(caption, panel_);
    connect(b, &QPushButton::clicked, this, fn);
    row->addWidget(b);
    buttons_.push_back(b);
  };
  add_button("open", [this] { open_command(); });
  add_button("compile", [this] { compile_command(); });
  add_button("timing", [this] { timing_command(); });
  add_button("check", [this] { check_command(); });
  auto* group = new QButtonGroup(panel_);
  group->setExclusive(true);
  for (const ViewRow& v : kViews) {
    if (!v.radio)
      continue;
    auto* r = new QRadioButton(v.radio, panel_);
    const QString key = v.key;
    // `clicked` comes only from the user, not from setChecked in disp().
    connect(r, &QRadioButton::clicked, this, [this, key] {
      workbench_->disp_text = key.toStdString();
      disp(workbench_->disp_text);
    });
    group->addButton(r);
    row->addWidget(r);
    radios_.push_back(r);
  }
  row->addStretch(1);
  add_button("exit", [this] { exit_button(); });
}

void MainWindow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  lay_out();
}

void MainWindow::lay_out() {
  const int w = width();
  const int h = height();
  menu_bar_->setGeometry(0, 0, std::max(w - kPanelWidth, 200), kMenuHeight);
  panel_->setGeometry(std::max(w - kPanelWidth, 0), 0, kPanelWidth, kPanelHeight);
  progress_->setGeometry(8, kProgressTop, std::max(w - kMargin, 0), kProgressHeight);
  split_->setGeometry(8, kSplitTop, std::max(w - kMargin, 0), std::max(h - kSplitTop, 0));
  set_list_visible(!messages_->isHidden());
}

void MainWindow::set_list_visible(bool visible) {
  messages_->setVisible(visible);
  const int total = std::max(split_->height(), kListHeight + 1);
  const int top = visible ? kListHeight : 0;
  split_->setSizes({top, total - top});
}

QPushButton* MainWindow::button(const QString& caption) const {
  for (QPushButton* b : buttons_)
    if (b->text() == caption)
      return b;
  return nullptr;
}

QRadioButton* MainWindow::radio(const QString& caption) const {
  for (QRadioButton* r : radios_)
    if (r->text() == caption)
      return r;
  return nullptr;
}

QAction* MainWindow::action(const QString& text) const {
  for (QAction* a : actions_)
    if (a->text() == text)
      return a;
  return nullptr;
}

std::string* MainWindow::view_text(const QString& key) {
  if (key == "tessel")
    return &workbench_->tessel_text;
  if (key == "func")
    return &workbench_->func_text;
  if (key == "node")
    return &workbench_->node_text;
  if (key == "vlog")
    return &workbench_->vlog_text;
  if (key == "log")
    return &workbench_->log_text;
  if (key == "rpt")
    return &workbench_->report_text;
  if (key == "tb")
    return &workbench_->testbench_text;
  return nullptr;
}

void MainWindow::store_source_if_shown() {
  if (shown_ == "tessel")
    workbench_->set_source_text(from_display(text_->toPlainText()));
}

// ---- FrontEnd ----

void MainWindow::disp(const std::string& view) {
  store_source_if_shown();
  const QString key = QString::fromStdString(view);
  shown_ = key;
  if (const ViewRow* row = view_row(key); row && row->radio)
    if (QRadioButton* r = radio(row->radio))
      r->setChecked(true);
  if (key == "csv") {
    text_->hide();
    grid_->show();
    return;
  }
  grid_->hide();
  text_->show();
  const std::string* text = view_text(key);
  text_->setPlainText(text ? to_display(*text) : QString());
  text_->setFocus();
  QTextCursor cursor = text_->textCursor();
  cursor.movePosition(QTextCursor::Start);
  text_->setTextCursor(cursor);
}

void MainWindow::show_messages(const std::vector<ShownMessage>& shown) {
  messages_->clear();
  for (const ShownMessage& m : shown)
    messages_->addItem(QString::fromStdString(m.display()));
  set_list_visible(!shown.empty());
}

void MainWindow::disp_error(Errors& errors) {
  show_messages(show_error_list(errors));
}

void MainWindow::disp_error(Errors& errors1, Errors& errors2) {
  show_messages(show_error_lists(errors1, errors2));
}

void MainWindow::availability_changed() {
  if (!workbench_)
    return;
  const Workbench& wb = *workbench_;
  bool any_view = false;
  for (size_t i = 0; i < std::size(kViews); ++i) {
    const bool on = wb.view_available[i];
    any_view = any_view || on;
    if (kViews[i].radio)
      radio(kViews[i].radio)->setEnabled(on);
    action(kViews[i].menu_item)->setEnabled(on);
  }
  view_menu_->setEnabled(any_view);
  const bool compile = wb.command_available[Workbench::kCompile];
  const bool timing = wb.command_available[Workbench::kTiming];
  const bool check = wb.command_available[Workbench::kCheck];
  button("compile")->setEnabled(compile);
  button("timing")->setEnabled(timing);
  button("check")->setEnabled(check);
  action("Compile(&C)")->setEnabled(compile);
  action("Timing(&T)")->setEnabled(timing);
  action("Check(&K)")->setEnabled(check);
  run_menu_->setEnabled(compile);
}

// The compile waits here while the user chooses the entry and sets its inputs.
void MainWindow::entry_editor(Proc* root, CompileCommons& commons, Eiviron& eiviron,
                              IndentedList& list) {
  EntryEditor editor(root, commons, eiviron, list, dialogs_, this);
  if (editor.exec() == QDialog::Accepted)
    return;
  // Closed by its frame: an input left unspecified would silently compile as the constant
  // 0, so the compile ends instead.
  for (const Link* link : commons.inports)
    if (!link || !link->specified)
      commons.proc_entry = nullptr;
}

std::unique_ptr<std::ostream> MainWindow::open_output_file(const std::string& file_name,
                                                           const std::string& filter,
                                                           const std::string& title) {
  auto out = std::make_unique<std::ofstream>(file_name, std::ios::binary | std::ios::trunc);
  if (*out)
    return out;
  if (dialogs_->message(this, "*** error: file cannot open ***\r\n", QString::fromStdString(title),
                        Dialogs::kOkCancel) != Dialogs::kAnswerOk)
    return nullptr;
  const QString chosen = dialogs_->save_file(this, QString::fromStdString(filter));
  if (chosen.isEmpty())
    return nullptr;
  out = std::make_unique<std::ofstream>(chosen.toStdString(), std::ios::binary | std::ios::trunc);
  if (!*out)
    return nullptr;
  return out;
}

void MainWindow::checker_begin() {
  menu_bar_->setEnabled(false);
  panel_->setEnabled(false);
  progress_->setValue(0);
  grid_->clear();
  grid_->setRowCount(0);
  grid_->setColumnCount(0);
}

void MainWindow::checker_end() {
  grid_->resizeColumnsToContents();
  menu_bar_->setEnabled(true);
  panel_->setEnabled(true);
}

int MainWindow::progress_steps() {
  return kProgressSteps;
}

void MainWindow::progress(int value) {
  progress_->setValue(std::clamp(value, 0, kProgressSteps));
  QApplication::processEvents();
}

void MainWindow::checker_header(const std::vector<std::string>& fields) {
  grid_->setColumnCount(static_cast<int>(fields.size()));
  QStringList labels;
  for (const std::string& f : fields)
    labels << QString::fromStdString(f);
  grid_->setHorizontalHeaderLabels(labels);
}

void MainWindow::checker_row(const std::vector<std::string>& fields) {
  const int row = grid_->rowCount();
  grid_->insertRow(row);
  if (grid_->columnCount() < static_cast<int>(fields.size()))
    grid_->setColumnCount(static_cast<int>(fields.size()));
  for (size_t c = 0; c < fields.size(); ++c)
    grid_->setItem(row, static_cast<int>(c),
                   new QTableWidgetItem(QString::fromStdString(fields[c])));
}

void MainWindow::message_box(const std::string& text, const std::string& caption) {
  dialogs_->message(this, QString::fromStdString(text), QString::fromStdString(caption),
                    Dialogs::kOk);
}

// ---- Commands ----

void MainWindow::open_command() {
  if (!workbench_->top_name.empty() &&
      dialogs_->message(this, "save current source?", QString::fromStdString(workbench_->top_name),
                        Dialogs::kYesNo) == Dialogs::kAnswerYes)
    save_file(workbench_->top_name);
  const QString path = dialogs_->open_file(this, "TESSEL|*.tessel");
  if (path.isEmpty()) {
    dialogs_->message(this, "file cannot open", "open", Dialogs::kOk);
    return;
  }
  // The text area's content belongs to the design being replaced: do not store it.
  shown_.clear();
  if (!workbench_->read_source_file(path.toStdString()))
    dialogs_->message(this, "file cannot open", "open", Dialogs::kOk);
  messages_->clear();
  set_list_visible(false);
}

void MainWindow::new_command() {
  if (!workbench_->top_name.empty())
    save_file(workbench_->top_name);
  shown_.clear();
  messages_->clear();
  set_list_visible(false);
  workbench_->new_source();
}

void MainWindow::compile_command() {
  messages_->clear();
  set_list_visible(false);
  store_source_if_shown();
  workbench_->compile();
}

void MainWindow::timing_command() {
  workbench_->timing();
}

void MainWindow::check_command() {
  workbench_->checker();
}

bool MainWindow::write_text(const std::string& path, const std::string& text, const QString& filter,
                            const QString& title) {
  std::unique_ptr<std::ostream> out =
      open_output_file(path, filter.toStdString(), title.toStdString());
  if (!out)
    return false;
  *out << text;
  out->flush();
  return static_cast<bool>(*out);
}

void MainWindow::save_file(const std::string& key) {
  // Text typed into the source view counts as the source even before it was stored.
  store_source_if_shown();
  if (workbench_->tessel_text.empty()) {
    dialogs_->message(this, "No data to save", "OK?", Dialogs::kOk);
    return;
  }
  const ViewRow* row = view_row(shown_);
  std::string* text = view_text(shown_);
  if (!row || !row->extension || !text)
    return;
  *text = from_display(text_->toPlainText());
  if (!key.empty()) {
    workbench_->top_name = output_base(key);
    write_text(workbench_->top_name + row->extension, *text, row->filter, row->title);
    return;
  }
  const QString chosen = dialogs_->save_file(this, row->filter);
  if (chosen.isEmpty()) {
    dialogs_->message(this, "file cannot open", "OK?", Dialogs::kOk);
    return;
  }
  workbench_->top_name = output_base(chosen.toStdString());
  write_text(chosen.toStdString(), *text, row->filter, row->title);
}

void MainWindow::save_all(const std::string& key) {
  if (key.empty()) {
    dialogs_->message(this, "No data to save", "OK?", Dialogs::kOk);
    return;
  }
  store_source_if_shown();
  for (const ViewRow& row : kViews) {
    std::string* text = view_text(row.key);
    // The five texts of a design; the report and the testbench are saved on their own.
    if (!row.extension || !text || !row.radio)
      continue;
    if (!write_text(workbench_->top_name + row.extension, *text, row.filter, row.title))
      dialogs_->message(this, "file cannot open", "OK?", Dialogs::kOk);
  }
}

void MainWindow::exit_button() {
  const std::string& name = workbench_->top_name;
  if (!name.empty()) {
    const Dialogs::Answer a = dialogs_->message(
        this, "save current data?", QString::fromStdString(name), Dialogs::kYesNoCancel);
    if (a == Dialogs::kAnswerCancel)
      return;
    if (a == Dialogs::kAnswerYes)
      save_all(name);
  }
  close();
}

void MainWindow::exit_menu() {
  const std::string& name = workbench_->top_name;
  if (!name.empty() && dialogs_->message(this, "save current data?", QString::fromStdString(name),
                                         Dialogs::kYesNo) == Dialogs::kAnswerYes)
    save_all(name);
  close();
}

void MainWindow::environ_command() {
  EnvironEditor editor(workbench_->eiviron, dialogs_, this);
  editor.exec();
}

void MainWindow::goto_message(int row) {
  if (shown_ != "tessel") {
    workbench_->disp_text = "tessel";
    disp("tessel");
  }
  const auto& msgs = workbench_->compile_errors.err_msgs;
  int n = 0;
  if (row >= 0 && row < static_cast<int>(msgs.size()))
    n = std::max(msgs[static_cast<size_t>(row)].level, 0);
  const QString text = text_->toPlainText();
  int start = 0;
  for (int seen = 0; seen < n; ++seen) {
    const int lf = text.indexOf('\n', start);
    if (lf < 0) {
      start = static_cast<int>(text.size());
      break;
    }
    start = lf + 1;
  }
  int end = text.indexOf('\n', start);
  if (end < 0)
    end = static_cast<int>(text.size());
  QTextCursor cursor = text_->textCursor();
  cursor.setPosition(start);
  if (end > start)
    cursor.setPosition(end, QTextCursor::KeepAnchor);
  text_->setTextCursor(cursor);
  text_->ensureCursorVisible();
  text_->setFocus();
}

} // namespace vlm::ui
