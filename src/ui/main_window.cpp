/*
 * Builds the main window and serves as the front end of a Workbench constructed with it: the
 * methods under FrontEnd show views, messages, check rows and progress, and menus, panel buttons
 * and shortcuts call the command methods. The Workbench holds every text with CR LF line ends;
 * each editor loads its text lazily, reloading only when shown and stale against a revision
 * counter that run_command and availability_changed increase. Only the source editor is editable,
 * and its modified flag drives the title's "[*]" and the save questions on open, new, recent and
 * close. lay_out places every widget by hand on each resize.
 */
#include "ui/main_window.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QResizeEvent>
#include <QSettings>
#include <QShortcut>
#include <QSplitter>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTableWidget>
#include <QTextBlock>
#include <QVBoxLayout>
#include <fstream>

#include "backend/design_report.h"
#include "front/compile_commons.h"
#include "front/proc.h"
#include "graph/link.h"
#include "timing/critical_path.h"
#include "timing/delay_model.h"
#include "timing/timing.h"
#include "ui/code_editor.h"
#include "ui/entry_editor.h"
#include "ui/environ_editor.h"
#include "ui/flow_layout.h"
#include "ui/fonts.h"
#include "ui/help_windows.h"
#include "ui/highlighters.h"
#include "workbench/error_list.h"

namespace vlm::ui {

namespace {

// Window geometry: the message list takes 130 pixels of the split area while it holds
// messages; the menu bar and the command panel share the top row while the window is wide
// enough for both, and the panel takes rows of its own below the menus otherwise.
constexpr int kMargin = 16;
// The height in pixels given to the message list in the splitter while it is visible.
constexpr int kListHeight = 130;
constexpr int kMenuHeight = 30;
constexpr int kProgressHeight = 10;
// The progress bar runs from 0 to this; progress() clamps to the same range.
constexpr int kProgressSteps = 100;
// The recent-files list keeps at most this many paths.
constexpr int kRecentFiles = 8;

// One view: its key, radio button, View menu item, and the files it saves to.
struct ViewRow {
  // Matches Workbench::disp_text, the editors_ map and view_text().
  const char* key;
  const char* radio;
  const char* menu_item;
  const char* extension; // nullptr: the view saves nothing
  const char* filter;
  const char* title;
};

// availability_changed reads wb.view_available by position in this table, so the rows must keep
// the order of the Workbench's view indexes.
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

// Null for a key not in the table.
const ViewRow* view_row(const QString& key) {
  for (const ViewRow& row : kViews)
    if (key == row.key)
      return &row;
  return nullptr;
}

// The Workbench's texts end their lines with CR LF; the editors work with LF alone.
QString to_display(const std::string& text) {
  QString s = QString::fromStdString(text);
  s.replace("\r\n", "\n");
  return s;
}

// CR LF is first collapsed to LF so that text already holding CR LF is not doubled: "a\r\nb\n"
// becomes "a\nb\n" and then "a\r\nb\r\n".
std::string from_display(const QString& text) {
  QString s = text;
  s.replace("\r\n", "\n");
  s.replace('\n', "\r\n");
  return s.toStdString();
}

// Only exactly 1 takes the singular: "1 error", "0 errors", "2 errors".
QString plural(long long n, const char* one, const char* many) {
  return QString::number(n) + " " + (n == 1 ? one : many);
}

} // namespace

MainWindow::MainWindow(Dialogs* dialogs, const std::string& settings_file) {
  // With no dialogs given, the window makes and owns the Qt ones; a caller's dialogs are only
  // borrowed.
  if (!dialogs) {
    own_dialogs_ = std::make_unique<QtDialogs>();
    dialogs = own_dialogs_.get();
  }
  dialogs_ = dialogs;
  // The window font is inherited by child widgets that do not set their own.
  setFont(fixed_font(12));

  build_menus();
  build_panel();

  progress_ = new QProgressBar(this);
  progress_->setTextVisible(false);
  progress_->setRange(0, kProgressSteps);
  progress_->setValue(0);
  cancel_ = new QPushButton("cancel", this);
  cancel_->setFont(fixed_font(10));
  cancel_->setToolTip("stop the check (Esc); the rows checked so far are kept");
  cancel_->hide();
  // The button and Esc both go through cancel_check, which does nothing unless a check is showing
  // the button.
  connect(cancel_, &QPushButton::clicked, this, [this] { cancel_check(); });
  auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  connect(escape, &QShortcut::activated, this, [this] { cancel_check(); });

  split_ = new QSplitter(Qt::Vertical, this);
  split_->setHandleWidth(2);
  messages_ = new QListWidget(split_);
  messages_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  connect(messages_, &QListWidget::itemDoubleClicked, this,
          [this](QListWidgetItem* item) { goto_message(messages_->row(item)); });
  lower_ = new QWidget(split_);
  auto* lower_layout = new QVBoxLayout(lower_);
  lower_layout->setContentsMargins(0, 0, 0, 0);
  stack_ = new QStackedWidget(lower_);
  grid_ = new QTableWidget(lower_);
  grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grid_->hide();
  lower_layout->addWidget(stack_);
  lower_layout->addWidget(grid_);
  split_->addWidget(messages_);
  split_->addWidget(lower_);
  split_->setCollapsible(0, true);
  build_editors();
  build_find_bar();

  status_ = new QStatusBar(this);
  status_->setSizeGripEnabled(false);
  summary_ = new QLabel(status_);
  status_->addWidget(summary_, 1);
  cursor_label_ = new QLabel(status_);
  cursor_label_->setMinimumWidth(
      cursor_label_->fontMetrics().horizontalAdvance("line 99999, column 9999"));
  status_->addPermanentWidget(cursor_label_);
  connect(grid_, &QTableWidget::currentCellChanged, this, [this] { update_cursor_label(); });

  // Made after every widget exists; until make_unique returns, workbench_ is still null, which
  // availability_changed and update_title check for.
  workbench_ = std::make_unique<Workbench>(this, settings_file);
  resize(1264, 563);
  // Starting state: no message list, the source view selected, and the enabled controls taken from
  // the new Workbench.
  set_list_visible(false);
  radio("tessel")->setChecked(true);
  stack_->setCurrentWidget(source_editor());
  availability_changed();
  update_recent_menu();
  update_title();
  update_cursor_label();
  lay_out();
}

MainWindow::~MainWindow() = default;

void MainWindow::build_menus() {
  menu_bar_ = new QMenuBar(this);
  // Each action is kept in actions_ so action() can find it by its text, "&" included; callers
  // such as availability_changed look actions up by exactly these strings.
  auto add = [this](QMenu* menu, const char* text, auto&& fn,
                    const QKeySequence& key = QKeySequence()) {
    QAction* a = menu->addAction(text);
    a->setShortcut(key);
    connect(a, &QAction::triggered, this, fn);
    actions_.push_back(a);
    return a;
  };
  QMenu* file = menu_bar_->addMenu("File(&F)");
  add(
      file, "New(&N)", [this] { new_command(); }, QKeySequence::New);
  add(
      file, "Open(&O)", [this] { open_command(); }, QKeySequence::Open);
  // Saves the shown view under the current top name; with an empty top name save_file falls back
  // to asking for a file, like SaveAs.
  add(
      file, "Save(&S)", [this] { save_file(workbench_->top_name); }, QKeySequence::Save);
  add(
      file, "SaveAs(&A)", [this] { save_file(""); }, QKeySequence("Ctrl+Shift+S"));
  recent_menu_ = file->addMenu("Recent(&R)");
  add(
      file, "Exit(&X)", [this] { exit_menu(); }, QKeySequence("Ctrl+Q"));

  run_menu_ = menu_bar_->addMenu("Run(&R)");
  add(
      run_menu_, "Compile(&C)", [this] { compile_command(); }, QKeySequence(Qt::Key_F5));
  add(
      run_menu_, "Timing(&T)", [this] { timing_command(); }, QKeySequence(Qt::Key_F6));
  add(
      run_menu_, "Check(&K)", [this] { check_command(); }, QKeySequence(Qt::Key_F7));

  QMenu* edit = menu_bar_->addMenu("Edit(&E)");
  add(
      edit, "Cut(&X)", [this] { text_area()->cut(); }, QKeySequence::Cut);
  add(
      edit, "Copy(&C)", [this] { text_area()->copy(); }, QKeySequence::Copy);
  add(
      edit, "Paste(&V)", [this] { text_area()->paste(); }, QKeySequence::Paste);
  add(
      edit, "SelectAll(&A)", [this] { text_area()->selectAll(); }, QKeySequence::SelectAll);
  add(edit, "Environ(&E)", [this] { environ_command(); });
  edit->addSeparator();
  add(
      edit, "Undo(&U)", [this] { text_area()->undo(); }, QKeySequence::Undo);
  add(
      edit, "Redo(&R)", [this] { text_area()->redo(); }, QKeySequence::Redo);
  add(
      edit, "Find(&F)", [this] { find_command(); }, QKeySequence::Find);
  add(
      edit, "FindNext(&N)", [this] { find_next(); }, QKeySequence::FindNext);
  add(
      edit, "GotoLine(&G)", [this] { goto_line_command(); }, QKeySequence("Ctrl+G"));

  view_menu_ = menu_bar_->addMenu("View(&V)");
  for (const ViewRow& row : kViews) {
    const QString key = row.key;
    // Sets the Workbench's shown-view key first, then shows that view.
    add(view_menu_, row.menu_item, [this, key] {
      workbench_->disp_text = key.toStdString();
      disp(workbench_->disp_text);
    });
  }

  // Help windows open over the main window (they stay independent windows).
  QMenu* help = menu_bar_->addMenu("Help(&H)");
  // The windows get no parent; they free themselves on close and show_over only positions them.
  add(
      help, "Help(&H)", [this] { show_over(new Manual(), this); }, QKeySequence::HelpContents);
  add(help, "Version(&V)", [this] { show_over(new HelpWindow(), this); });
  add(help, "Info:Web(&I)", [this] { show_over(new CM(home_page_url(), 880), this); });
}

void MainWindow::build_panel() {
  panel_ = new QWidget(this);
  panel_->setFont(fixed_font(10));
  auto* row = new FlowLayout(panel_);
  row->setContentsMargins(2, 2, 2, 2);
  auto add_button = [this, row](const char* caption, const char* tip, auto&& fn) {
    auto* b = new QPushButton(caption, panel_);
    b->setToolTip(tip);
    connect(b, &QPushButton::clicked, this, fn);
    row->addWidget(b);
    buttons_.push_back(b);
  };
  add_button("open", "open a design (Ctrl+O)", [this] { open_command(); });
  add_button("compile", "compile the source (F5)", [this] { compile_command(); });
  add_button("timing", "insert pipeline registers (F6)", [this] { timing_command(); });
  add_button("check", "check the design on test vectors (F7)", [this] { check_command(); });
  auto* group = new QButtonGroup(panel_);
  group->setExclusive(true);
  // Rows with no radio (report, testbench) get no radio button and are reached only from the View
  // menu.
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
  add_button("exit", "leave the program", [this] { exit_button(); });
}

void MainWindow::build_editors() {
  for (const ViewRow& row : kViews) {
    // The csv view has no editor; disp shows the grid for it instead.
    if (QString(row.key) == "csv")
      continue;
    auto* e = new CodeEditor(stack_);
    e->setLineWrapMode(QPlainTextEdit::NoWrap);
    e->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    e->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    e->setFont(fixed_font(12));
    const QString key = row.key;
    // Only the source is edited: the other views are what the compiler made.
    e->setReadOnly(key != "tessel");
    // The highlighter is given the document as its parent, so the returned pointer need not be
    // kept.
    if (key == "tessel")
      tessel_highlighter(e->document());
    else if (key == "vlog" || key == "tb")
      verilog_highlighter(e->document());
    connect(e, &QPlainTextEdit::cursorPositionChanged, this, [this] { update_cursor_label(); });
    stack_->addWidget(e);
    editors_[key] = e;
  }
  // Only the source document's modified flag drives the title.
  connect(source_editor()->document(), &QTextDocument::modificationChanged, this,
          [this] { update_title(); });
}

void MainWindow::build_find_bar() {
  find_bar_ = new QWidget(this);
  auto* row = new QHBoxLayout(find_bar_);
  row->setContentsMargins(8, 0, 8, 0);
  auto* label = new QLabel("find", find_bar_);
  find_field_ = new QLineEdit(find_bar_);
  auto* next = new QPushButton("find next", find_bar_);
  auto* close = new QPushButton("close", find_bar_);
  for (QWidget* w : std::initializer_list<QWidget*>{label, find_field_, next, close}) {
    w->setFont(fixed_font(10));
    row->addWidget(w);
  }
  row->addStretch(1);
  connect(find_field_, &QLineEdit::returnPressed, this, [this] { find_next(); });
  connect(next, &QPushButton::clicked, this, [this] { find_next(); });
  connect(close, &QPushButton::clicked, this, [this] {
    find_bar_->hide();
    lay_out();
    text_area()->setFocus();
  });
  find_bar_->hide();
}

void MainWindow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  lay_out();
}

void MainWindow::lay_out() {
  const int w = width();
  const int h = height();
  // The panel's layout is the FlowLayout set in build_panel.
  auto* flow = static_cast<FlowLayout*>(panel_->layout());
  const int menu_width = menu_bar_->sizeHint().width();
  const int panel_width = flow->sizeHint().width();
  int top = 0;
  // The menus and the panel share one row only when both fit with 8 pixels to spare. Example:
  // menus 300 wide and panel 700 at window width 1264 need 1008 pixels, so they fit on one row.
  if (menu_width + panel_width + 8 <= w) {
    // One row: the menus on the left, the command panel at the top right.
    const int row = std::max(kMenuHeight, flow->sizeHint().height());
    menu_bar_->setGeometry(0, 0, w - panel_width, row);
    panel_->setGeometry(w - panel_width, 0, panel_width, row);
    top = row;
  } else {
    // The panel below the menus, its controls in as many rows as the width needs.
    menu_bar_->setGeometry(0, 0, w, kMenuHeight);
    const int panel_height = flow->heightForWidth(w);
    panel_->setGeometry(0, kMenuHeight, w, panel_height);
    top = kMenuHeight + panel_height;
  }
  // The cancel button takes space from the progress bar only while it is shown.
  const int cancel_width = cancel_->isHidden() ? 0 : cancel_->sizeHint().width() + 8;
  progress_->setGeometry(8, top + 2, std::max(w - kMargin - cancel_width, 0), kProgressHeight);
  if (!cancel_->isHidden())
    cancel_->setGeometry(w - 8 - cancel_->sizeHint().width(), top, cancel_->sizeHint().width(),
                         kProgressHeight + 6);
  // The splitter starts 8 pixels below the top of the progress bar's row.
  const int split_top = top + kProgressHeight + 8;
  const int status_height = status_->sizeHint().height();
  status_->setGeometry(0, h - status_height, w, status_height);
  int bottom = h - status_height;
  if (!find_bar_->isHidden()) {
    const int find_height = find_bar_->sizeHint().height();
    bottom -= find_height;
    find_bar_->setGeometry(0, bottom, w, find_height);
  }
  split_->setGeometry(8, split_top, std::max(w - kMargin, 0), std::max(bottom - split_top, 0));
  // The splitter's height may have changed, so its list and editor sizes are set again.
  set_list_visible(!messages_->isHidden());
}

void MainWindow::set_list_visible(bool visible) {
  messages_->setVisible(visible);
  // The total is at least kListHeight + 1 so a visible list gets its 130 pixels and the editors at
  // least 1, even before the splitter has a real height.
  const int total = std::max(split_->height(), kListHeight + 1);
  const int top = visible ? kListHeight : 0;
  split_->setSizes({top, total - top});
}

// Buttons are found by caption; availability_changed uses the result without a null check, so
// captions there must match those given in build_panel.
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

CodeEditor* MainWindow::editor(const QString& view) const {
  auto it = editors_.find(view);
  return it == editors_.end() ? nullptr : it->second;
}

QPlainTextEdit* MainWindow::text_area() const {
  CodeEditor* e = editor(shown_);
  // For the csv view or an unknown key, editing commands go to the source editor.
  return e ? e : source_editor();
}

QString MainWindow::status_text() const {
  return summary_->text();
}

bool MainWindow::source_modified() const {
  return source_editor()->document()->isModified();
}

// Null for csv and any unknown key, which callers treat as nothing to load or save.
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

void MainWindow::store_source() {
  workbench_->set_source_text(from_display(source_editor()->toPlainText()));
}

void MainWindow::load_source() {
  CodeEditor* e = source_editor();
  e->setPlainText(to_display(workbench_->tessel_text)); // also empties the undo history
  // Cleared after loading, so loading a file does not count as an unsaved edit.
  e->document()->setModified(false);
  e->clear_marks();
  QTextCursor cursor = e->textCursor();
  cursor.movePosition(QTextCursor::Start);
  e->setTextCursor(cursor);
  update_title();
}

void MainWindow::load_view(const QString& key) {
  CodeEditor* e = editor(key);
  const std::string* text = view_text(key);
  // The source editor is never reloaded here, since it holds the user's edits and is filled only
  // by load_source; other views are skipped while already loaded at the current revision.
  if (!e || !text || key == "tessel" || loaded_revision_[key] == revision_)
    return;
  loaded_revision_[key] = revision_;
  e->setPlainText(to_display(*text));
  QTextCursor cursor = e->textCursor();
  cursor.movePosition(QTextCursor::Start);
  e->setTextCursor(cursor);
}

// While in_command_ is set, disp only switches widgets; the revision is increased once the command
// returns, which makes every view stale, and the shown one is then loaded.
template <typename F> void MainWindow::run_command(F&& command) {
  in_command_ = true;
  command();
  in_command_ = false;
  ++revision_;
  load_view(shown_);
}

// ---- FrontEnd ----

void MainWindow::disp(const std::string& view) {
  const QString key = QString::fromStdString(view);
  shown_ = key;
  // setChecked does not emit clicked, so checking the radio here does not call disp again.
  if (const ViewRow* row = view_row(key); row && row->radio)
    if (QRadioButton* r = radio(row->radio))
      r->setChecked(true);
  // The grid replaces the editor stack for the csv view.
  if (key == "csv") {
    stack_->hide();
    grid_->show();
    update_cursor_label();
    return;
  }
  grid_->hide();
  stack_->show();
  CodeEditor* e = editor(key);
  if (!e)
    return;
  stack_->setCurrentWidget(e);
  // During a command the texts are still being written: they are loaded when it ends.
  if (!in_command_)
    load_view(key);
  e->setFocus();
  update_cursor_label();
}

void MainWindow::show_messages(const std::vector<ShownMessage>& shown) {
  messages_->clear();
  std::vector<CodeEditor::Mark> marks;
  for (const ShownMessage& m : shown) {
    // Every message is listed; only those with a line number of 0 or more are also marked in the
    // source.
    messages_->addItem(QString::fromStdString(m.display()));
    if (m.line >= 0)
      marks.push_back({m.line, m.col, QString::fromStdString(m.text)});
  }
  source_editor()->set_marks(marks);
  // The list is shown only when there are messages.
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
    // kViews[i] pairs with view_available[i]; the View menu stays enabled while at least one view
    // is available.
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
  // The Run menu as a whole follows the compile command only.
  run_menu_->setEnabled(compile);
  // The Workbench's texts may have changed: a shown generated view is refreshed (during a
  // command, when the command ends).
  ++revision_;
  if (!in_command_)
    load_view(shown_);
}

// The compile waits here while the user chooses the entry and sets its inputs.
void MainWindow::entry_editor(Proc* root, CompileCommons& commons, Eiviron& eiviron,
                              IndentedList& list) {
  EntryEditor editor(root, commons, eiviron, list, dialogs_, this);
  // On accept the editor's source lines are kept for compile_command to append after the compile
  // returns.
  if (editor.exec() == QDialog::Accepted) {
    pending_source_lines_ = editor.source_lines();
    return;
  }
  // Closed by its frame: an input left unspecified would silently compile as the constant
  // 0, so the compile ends instead.
  for (const Link* link : commons.inports)
    if (!link || !link->specified)
      commons.proc_entry = nullptr;
}

std::unique_ptr<std::ostream> MainWindow::open_output_file(const std::string& file_name,
                                                           const std::string& filter,
                                                           const std::string& title) {
  // Binary mode writes CR LF exactly as held; trunc replaces any earlier content.
  auto out = std::make_unique<std::ofstream>(file_name, std::ios::binary | std::ios::trunc);
  if (*out)
    return out;
  // On failure the user may choose another file once; Cancel, an empty choice or a second failure
  // all give null.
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
  // The menus and the panel are disabled for the whole check; the cancel button lies outside the
  // panel and stays usable.
  menu_bar_->setEnabled(false);
  panel_->setEnabled(false);
  cancel_requested_ = false;
  cancel_->show();
  cancel_->setEnabled(true);
  lay_out();
  progress_->setValue(0);
  // The grid is emptied, headers included, before the check writes new rows.
  grid_->clear();
  grid_->setRowCount(0);
  grid_->setColumnCount(0);
}

void MainWindow::checker_end() {
  grid_->resizeColumnsToContents();
  cancel_->hide();
  lay_out();
  menu_bar_->setEnabled(true);
  panel_->setEnabled(true);
}

void MainWindow::cancel_check() {
  if (cancel_->isHidden())
    return;
  // Only sets the request flag and disables the button, so further presses or Esc do nothing more.
  cancel_requested_ = true;
  cancel_->setEnabled(false);
  say("check: stopping at the next step...");
}

int MainWindow::progress_steps() {
  return kProgressSteps;
}

void MainWindow::progress(int value) {
  // processEvents lets the cancel button and Esc be handled while the check runs.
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
  // A row wider than the header widens the grid instead of losing fields.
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

// ---- Unsaved work ----

void MainWindow::update_title() {
  // Without a source view the title carries no file name or modified mark.
  if (!workbench_ || !workbench_->view_available[Workbench::kTessel]) {
    setWindowTitle("Velmora");
    setWindowModified(false);
    return;
  }
  const QString name =
      source_file_.isEmpty() ? QString("untitled") : QFileInfo(source_file_).fileName();
  // Qt shows "[*]" as "*" while the window is marked modified and hides it otherwise.
  setWindowTitle("Velmora - " + name + "[*]");
  setWindowModified(source_modified());
}

bool MainWindow::save_source() {
  store_source();
  QString path = source_file_;
  // An unnamed source asks for a file; the chosen path also sets the top name and the compile file
  // name.
  if (path.isEmpty()) {
    dialogs_->start_dir = QSettings().value("last_dir").toString();
    path = dialogs_->save_file(this, "tessel file|*.tessel|all files|*.*");
    if (path.isEmpty()) {
      say("save: nothing saved (no file name chosen)");
      return false;
    }
    workbench_->top_name = output_base(path.toStdString());
    workbench_->compile_commons.fname = path.toStdString();
  }
  if (!write_text(path.toStdString(), workbench_->tessel_text, "tessel file|*.tessel|all files|*.*",
                  "tessel file"))
    return false;
  source_file_ = path;
  source_editor()->document()->setModified(false);
  remember_file(path);
  say("saved " + path);
  update_title();
  return true;
}

bool MainWindow::settle_unsaved_source() {
  if (!source_modified())
    return true;
  const QString name =
      source_file_.isEmpty() ? QString("the new source") : QFileInfo(source_file_).fileName();
  // Only Save and Discard let the caller go on; any other answer, including closing the dialog,
  // stops it.
  switch (dialogs_->message(this, "save changes to " + name + "?", "Velmora",
                            Dialogs::kSaveDiscardCancel)) {
  case Dialogs::kAnswerSave:
    return save_source();
  case Dialogs::kAnswerDiscard:
    return true;
  default:
    return false;
  }
}

bool MainWindow::confirm_exit() {
  // An edited source takes the save, discard or cancel question; otherwise a named design is
  // offered a save of all its texts, and No still exits.
  if (source_modified())
    return settle_unsaved_source();
  const std::string& name = workbench_->top_name;
  if (name.empty())
    return true;
  const Dialogs::Answer a = dialogs_->message(this, "save current data?",
                                              QString::fromStdString(name), Dialogs::kYesNoCancel);
  if (a == Dialogs::kAnswerCancel)
    return false;
  if (a == Dialogs::kAnswerYes)
    save_all(name);
  return true;
}

void MainWindow::closeEvent(QCloseEvent* event) {
  if (!cancel_->isHidden()) {
    // A check is running: stop it first.
    cancel_check();
    event->ignore();
    return;
  }
  // exit_button has already asked, so closing_confirmed_ skips a second question; it is reset so a
  // later close asks again.
  if (!closing_confirmed_ && !settle_unsaved_source()) {
    event->ignore();
    return;
  }
  closing_confirmed_ = false;
  event->accept();
}

// ---- Recent files ----

QStringList MainWindow::recent_files() const {
  return QSettings().value("recent_files").toStringList();
}

void MainWindow::remember_file(const QString& path) {
  const QString full = QFileInfo(path).absoluteFilePath();
  QStringList files = recent_files();
  // Removing then prepending moves a reopened file to the front without duplicates: [a, b, c]
  // after reopening b becomes [b, a, c].
  files.removeAll(full);
  files.prepend(full);
  while (files.size() > kRecentFiles)
    files.removeLast();
  QSettings settings;
  settings.setValue("recent_files", files);
  settings.setValue("last_dir", QFileInfo(full).absolutePath());
  update_recent_menu();
}

void MainWindow::update_recent_menu() {
  recent_menu_->clear();
  const QStringList files = recent_files();
  for (int i = 0; i < files.size(); ++i) {
    const QString path = files[i];
    // "&1" to "&8" make the positions keyboard accelerators.
    QAction* a = recent_menu_->addAction(QString("&%1 %2").arg(i + 1).arg(path));
    connect(a, &QAction::triggered, this, [this, path] {
      // An edited source is settled first; Cancel leaves the current file open.
      if (settle_unsaved_source())
        open_path(path);
    });
  }
  recent_menu_->setEnabled(!files.isEmpty());
}

// ---- Status bar ----

void MainWindow::say(const QString& text) {
  summary_->setText(text);
}

void MainWindow::update_cursor_label() {
  if (shown_ == "csv") {
    // A grid with no current cell reports -1, which the max turns into 0.
    cursor_label_->setText(QString("row %1, column %2")
                               .arg(std::max(grid_->currentRow() + 1, 0))
                               .arg(std::max(grid_->currentColumn() + 1, 0)));
    return;
  }
  const QTextCursor c = text_area()->textCursor();
  cursor_label_->setText(
      QString("line %1, column %2").arg(c.blockNumber() + 1).arg(c.positionInBlock() + 1));
}

QString MainWindow::compile_summary() const {
  const Workbench& wb = *workbench_;
  // Compiler and code generator counts are added together.
  const int errors = wb.compile_errors.errors + wb.coder_errors.errors;
  const int warnings = wb.compile_errors.warning + wb.coder_errors.warning;
  if (errors != 0)
    return "compile failed: " + plural(errors, "error", "errors") + ", " +
           plural(warnings, "warning", "warnings") + " (marked in the source)";
  const Module* top = wb.top_module();
  // No module distinguishes between an entry that was chosen but produced nothing and no entry at
  // all.
  if (!top)
    return wb.compile_commons.proc_entry ? "compile: no module made" : "compile: no entry";
  const DesignFigures f = design_figures(top, wb.eiviron);
  // An output of width 0 is listed as "constant".
  QStringList outputs;
  for (const DesignFigures::Output& o : f.outputs)
    outputs << QString::fromStdString(o.name) + " " +
                   (o.width == 0 ? QString("constant") : plural(o.width, "bit", "bits"));
  QString text =
      "compiled: " + plural(static_cast<long long>(f.outputs.size()), "output", "outputs");
  if (!outputs.isEmpty())
    text += " (" + outputs.join(", ") + ")";
  if (warnings != 0)
    text += ", " + plural(warnings, "warning", "warnings");
  return text;
}

QString MainWindow::timing_summary() const {
  const Workbench& wb = *workbench_;
  const Module* top = wb.top_module();
  if (!top)
    return "timing: no design";
  const DesignFigures f = design_figures(top, wb.eiviron);
  int latency = 0;
  for (const DesignFigures::Output& o : f.outputs)
    latency = std::max(latency, o.latency);
  const QString figures = "timing: latency " + plural(latency, "clock cycle", "clock cycles") +
                          ", " + plural(f.registers, "register", "registers") + " (" +
                          plural(f.register_bits, "bit", "bits") + ")";
  // With a clock device the estimate comes from the critical path under that device's delays;
  // without one, the logic-delay limit is reported instead.
  if (const DeviceDelays* device = clock_device(wb.eiviron)) {
    const CriticalPath path = critical_path(top, DelayModel(*device));
    return figures + ", target " + QString::number(wb.eiviron.clock_mhz) + " MHz, estimated " +
           QString::number(path.mhz(), 'f', 1) + " MHz (" +
           QString::fromUtf8(device->name.data(), static_cast<int>(device->name.size())) + ")";
  }
  return figures + ", limit " + QString::number(wb.limit_logic_delay);
}

QString MainWindow::check_summary() const {
  const Workbench& wb = *workbench_;
  const QString file = QString::fromStdString(wb.check_file);
  return (wb.check_cancelled ? "check cancelled: " : "checked: ") +
         plural(wb.check_rows, "vector", "vectors") + " in " + file;
}

// ---- Commands ----

void MainWindow::open_command() {
  if (source_modified()) {
    // Edited source takes the save, discard or cancel question; unedited source with a named
    // design takes a yes or no save question.
    if (!settle_unsaved_source())
      return;
  } else if (!workbench_->top_name.empty() &&
             dialogs_->message(this, "save current source?",
                               QString::fromStdString(workbench_->top_name),
                               Dialogs::kYesNo) == Dialogs::kAnswerYes) {
    // The question names the source: it saves the source, whatever view is shown.
    save_source();
  }
  // The file dialog starts in the folder of the last file remembered.
  dialogs_->start_dir = QSettings().value("last_dir").toString();
  const QString path = dialogs_->open_file(this, "TESSEL|*.tessel");
  if (path.isEmpty()) {
    say("open: nothing opened (no file chosen)");
    return;
  }
  open_path(path);
}

void MainWindow::open_path(const QString& path) {
  // On a read failure nothing else changes: the file name, editor and recent list stay as they
  // were.
  if (!workbench_->read_source_file(path.toStdString())) {
    dialogs_->message(this, "file cannot open", "open", Dialogs::kOk);
    return;
  }
  source_file_ = path;
  load_source();
  messages_->clear();
  set_list_visible(false);
  remember_file(path);
  say("opened " + path);
}

void MainWindow::new_command() {
  if (!settle_unsaved_source())
    return;
  messages_->clear();
  set_list_visible(false);
  source_file_.clear();
  workbench_->new_source();
  load_source();
  say("new source");
}

void MainWindow::compile_command() {
  messages_->clear();
  set_list_visible(false);
  source_editor()->clear_marks();
  // The editor's text is stored before compiling, and old entry-editor lines are dropped so only
  // this compile's lines are appended.
  store_source();
  pending_source_lines_.clear();
  run_command([this] { workbench_->compile(); });
  const Workbench& wb = *workbench_;
  // Any error switches to the source, where set_marks placed the messages.
  if (wb.compile_errors.errors != 0 || wb.coder_errors.errors != 0) {
    // The messages are marked where they belong: in the source.
    workbench_->disp_text = "tessel";
    disp("tessel");
  }
  QString summary = compile_summary();
  if (!pending_source_lines_.isEmpty()) {
    // The ranges chosen in the entry editor go into the source, so that the next compile
    // finds them; appended at the end, where no message's line moves.
    CodeEditor* e = source_editor();
    QTextCursor c(e->document());
    c.movePosition(QTextCursor::End);
    // A newline is added first only when the last line has text, so the comment always starts a
    // line of its own.
    QString text = (e->document()->lastBlock().text().isEmpty() ? "" : "\n") +
                   QString("// set in the entry editor\n") + pending_source_lines_.join('\n') +
                   "\n";
    c.insertText(text);
    summary += "; " + plural(pending_source_lines_.size(), "line", "lines") +
               " from the entry editor added to the source";
    pending_source_lines_.clear();
  }
  say(summary);
}

void MainWindow::timing_command() {
  run_command([this] { workbench_->timing(); });
  say(timing_summary());
}

void MainWindow::check_command() {
  run_command([this] { workbench_->checker(); });
  // The summary is shown only when the check produced its csv view.
  if (workbench_->view_available[Workbench::kCsv])
    say(check_summary());
}

bool MainWindow::write_text(const std::string& path, const std::string& text, const QString& filter,
                            const QString& title) {
  std::unique_ptr<std::ostream> out =
      open_output_file(path, filter.toStdString(), title.toStdString());
  if (!out)
    return false;
  *out << text;
  out->flush();
  // The stream's state after the flush reports whether the whole write succeeded.
  return static_cast<bool>(*out);
}

void MainWindow::save_file(const std::string& key) {
  store_source();
  // An empty source means nothing is saved from any view.
  if (workbench_->tessel_text.empty()) {
    dialogs_->message(this, "No data to save", "OK?", Dialogs::kOk);
    return;
  }
  if (shown_ == "csv") {
    say("csv: nothing to save, the check wrote its rows to " +
        QString::fromStdString(workbench_->check_file));
    return;
  }
  const ViewRow* row = view_row(shown_);
  std::string* text = view_text(shown_);
  if (!row || !row->extension || !text)
    return;
  std::string path;
  // With a key the path is the top name plus the view's extension, such as ".v" for Verilog or
  // "_tb.v" for the testbench.
  if (!key.empty()) {
    workbench_->top_name = output_base(key);
    path = workbench_->top_name + row->extension;
  } else {
    dialogs_->start_dir = QSettings().value("last_dir").toString();
    const QString chosen = dialogs_->save_file(this, row->filter);
    if (chosen.isEmpty()) {
      dialogs_->message(this, "file cannot open", "OK?", Dialogs::kOk);
      return;
    }
    workbench_->top_name = output_base(chosen.toStdString());
    path = chosen.toStdString();
  }
  if (!write_text(path, *text, row->filter, row->title))
    return;
  const QString written = QString::fromStdString(path);
  // Saving the source view also renames the source, clears its modified flag and records it as
  // recent.
  if (shown_ == "tessel") {
    source_file_ = written;
    source_editor()->document()->setModified(false);
    remember_file(written);
    update_title();
  }
  say("saved " + written);
}

void MainWindow::save_all(const std::string& key) {
  if (key.empty()) {
    dialogs_->message(this, "No data to save", "OK?", Dialogs::kOk);
    return;
  }
  store_source();
  QStringList written;
  for (const ViewRow& row : kViews) {
    // Rows without a radio (report, testbench) or without an extension (csv) are skipped, leaving
    // the five design texts.
    std::string* text = view_text(row.key);
    // The five texts of a design; the report and the testbench are saved on their own.
    if (!row.extension || !text || !row.radio)
      continue;
    const std::string path = workbench_->top_name + row.extension;
    // A failed file is reported and skipped; the others are still written.
    if (!write_text(path, *text, row.filter, row.title)) {
      dialogs_->message(this, "file cannot open", "OK?", Dialogs::kOk);
      continue;
    }
    written << QString::fromStdString(path);
    if (QString(row.key) == "tessel") {
      source_file_ = QString::fromStdString(path);
      source_editor()->document()->setModified(false);
    }
  }
  say("saved " + written.join(", "));
}

void MainWindow::exit_button() {
  if (!confirm_exit())
    return;
  // The flag lets closeEvent accept without asking again.
  closing_confirmed_ = true;
  close();
}

void MainWindow::exit_menu() {
  exit_button();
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
  CodeEditor* e = source_editor();
  if (!e->goto_line(n)) // fewer lines: the end of the text
    e->moveCursor(QTextCursor::End);
  e->setFocus();
}

void MainWindow::goto_line_command() {
  CodeEditor* e = editor(shown_);
  if (!e) {
    say("go to line: the shown view has no lines");
    return;
  }
  // The prompt's upper bound is the shown document's line count.
  const QString answer = dialogs_->ask_text(
      this, "go to line", QString("line (1 to %1)").arg(e->document()->blockCount()));
  if (answer.isEmpty())
    return;
  bool ok = false;
  const int line = answer.trimmed().toInt(&ok);
  // The answer counts from 1 and goto_line counts from 0; text that is not a number or is out of
  // range is reported in the status bar.
  if (!ok || !e->goto_line(line - 1))
    say("go to line: no line " + answer.trimmed());
}

void MainWindow::find_command() {
  find_bar_->show();
  lay_out();
  find_field_->setFocus();
  find_field_->selectAll();
}

bool MainWindow::find_next() {
  const QString key = find_field_->text();
  if (key.isEmpty()) {
    find_command();
    return false;
  }
  bool found = false;
  if (shown_ == "csv") {
    // The grid: the next cell after the current one that holds the text, row by row.
    const int rows = grid_->rowCount();
    const int cols = grid_->columnCount();
    const int cells = rows * cols;
    // Cells are numbered row by row from the current cell and the count wraps, so the current cell
    // is tested last. Example: 3 rows by 4 columns, current (1, 2): start 6, so cells 7, 8 and
    // onward to 6 are tested; an empty grid tests nothing.
    const int start = std::max(grid_->currentRow(), 0) * cols + std::max(grid_->currentColumn(), 0);
    for (int k = 1; k <= cells && !found; ++k) {
      const int cell = (start + k) % cells;
      const QTableWidgetItem* item = grid_->item(cell / cols, cell % cols);
      if (item && item->text().contains(key, Qt::CaseInsensitive)) {
        grid_->setCurrentCell(cell / cols, cell % cols);
        found = true;
      }
    }
  } else if (CodeEditor* e = editor(shown_)) {
    found = e->find_next(key);
  }
  // A successful find clears the status text.
  say(found ? QString() : "find: \"" + key + "\" not found");
  return found;
}

} // namespace vlm::ui
