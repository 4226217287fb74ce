// The main window: a face over one Workbench. Each view has its own code editor (line
// numbers, highlighting, error marks; see CodeEditor), so the source keeps its undo
// history and cursor across compiles and view switches; the generated views are read-only.
// The window mirrors the Workbench's availability flags in the command buttons, view radio
// buttons and menu items, lists the compile messages above the text, marks their lines and
// tokens in the source, and sums up each command in its status bar.
//
// Unsaved work is state: the source document's modified flag. Every path that could
// discard it (open, new, exit, the window's close button, quitting) asks through
// `settle_unsaved_source`, which offers Save, Discard and Cancel and saves the source itself.
#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ui/dialogs.h"
#include "workbench/front_end.h"
#include "workbench/workbench.h"

class QAction;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QMenuBar;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QSplitter;
class QStackedWidget;
class QStatusBar;
class QTableWidget;

namespace vlm {
struct ShownMessage;
}

namespace vlm::ui {

class CodeEditor;

class MainWindow : public QWidget, public FrontEnd {
  Q_OBJECT
public:
  // `dialogs` answers the window's questions (nullptr: the toolkit's dialogs);
  // `settings_file` is what the Workbench reads at start. The recent files and the last
  // directory are kept in the toolkit's per-user settings.
  explicit MainWindow(Dialogs* dialogs = nullptr, const std::string& settings_file = "environ.env");
  ~MainWindow() override;

  Workbench& workbench() { return *workbench_; }

  // ---- FrontEnd ----
  void disp(const std::string& view) override;
  void disp_error(Errors& errors) override;
  void disp_error(Errors& errors1, Errors& errors2) override;
  void availability_changed() override;
  void entry_editor(Proc* root, CompileCommons& commons, Eiviron& eiviron,
                    IndentedList& list) override;
  std::unique_ptr<std::ostream> open_output_file(const std::string& file_name,
                                                 const std::string& filter,
                                                 const std::string& title) override;
  void checker_begin() override;
  void checker_end() override;
  int progress_steps() override;
  void progress(int value) override;
  bool cancel_requested() override { return cancel_requested_; }
  void checker_header(const std::vector<std::string>& fields) override;
  void checker_row(const std::vector<std::string>& fields) override;
  void message_box(const std::string& text, const std::string& caption) override;

  // ---- Commands (the buttons and menu items call these) ----
  void open_command();
  void open_path(const QString& path); // open without the file dialog (recent files)
  void new_command();
  void compile_command();
  void timing_command();
  void check_command();
  // Asks a running check to stop at its next progress step.
  void cancel_check();
  // Save the shown view: `key` "" asks for a name (SaveAs), otherwise it is the base name.
  void save_file(const std::string& key);
  // Save the five texts under `key` (the exit operations).
  void save_all(const std::string& key);
  void exit_button();
  void exit_menu();
  void environ_command();
  // Selects the source line of the message at `row` of the message list.
  void goto_message(int row);
  // Asks for a line number and selects that line of the shown view.
  void goto_line_command();
  // Shows the find bar / finds the next occurrence of its text in the shown view.
  void find_command();
  bool find_next();

  // ---- What a test reads ----
  // The editor of the shown view (the source's when the grid is shown).
  QPlainTextEdit* text_area() const;
  CodeEditor* editor(const QString& view) const;
  CodeEditor* source_editor() const { return editor("tessel"); }
  QListWidget* message_list() const { return messages_; }
  QTableWidget* grid() const { return grid_; }
  QProgressBar* progress_bar() const { return progress_; }
  QPushButton* cancel_button() const { return cancel_; }
  QSplitter* splitter() const { return split_; }
  QPushButton* button(const QString& caption) const;
  QRadioButton* radio(const QString& caption) const;
  QMenuBar* menu_bar() const { return menu_bar_; }
  QMenu* recent_menu() const { return recent_menu_; }
  QWidget* command_panel() const { return panel_; }
  QStatusBar* status_bar() const { return status_; }
  QString status_text() const;
  QLabel* cursor_label() const { return cursor_label_; }
  QWidget* find_bar() const { return find_bar_; }
  QLineEdit* find_field() const { return find_field_; }
  QAction* action(const QString& text) const;
  const QString& shown_view() const { return shown_; }
  bool source_modified() const;
  QStringList recent_files() const;

protected:
  void resizeEvent(QResizeEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

private:
  void build_menus();
  void build_panel();
  void build_editors();
  void build_find_bar();
  void lay_out();
  void set_list_visible(bool visible);
  void show_messages(const std::vector<ShownMessage>& shown);
  // The source document's text into the Workbench.
  void store_source();
  // The Workbench's source text into the source document (after open / new): a fresh
  // undo history, not modified.
  void load_source();
  // A generated view's text into its editor, when it changed since it was loaded.
  void load_view(const QString& key);
  // The shown view's text in the Workbench, or nullptr for "csv" / nothing.
  std::string* view_text(const QString& key);
  bool write_text(const std::string& path, const std::string& text, const QString& filter,
                  const QString& title);
  // Saves the source under its name (a save dialog when it has none); true when written.
  bool save_source();
  // True when the caller may discard the source: it was not modified, or the user saved
  // or discarded it; false when the user cancelled or the save failed.
  bool settle_unsaved_source();
  // The exit question of the "exit" button and the Exit menu; true when the window may
  // close.
  bool confirm_exit();
  void update_title();
  void update_cursor_label();
  void say(const QString& text); // the status bar's summary
  void remember_file(const QString& path);
  void update_recent_menu();
  // The status summary of the last compile, timing or check.
  QString compile_summary() const;
  QString timing_summary() const;
  QString check_summary() const;
  // Runs a Workbench command with the window's views held until it ends.
  template <typename F> void run_command(F&& command);

  std::unique_ptr<QtDialogs> own_dialogs_;
  Dialogs* dialogs_;
  std::unique_ptr<Workbench> workbench_;
  QString shown_;       // the view key shown (or "csv")
  QString source_file_; // the file the source was read from or saved to ("" when none)
  bool in_command_ = false;
  bool closing_confirmed_ = false;
  bool cancel_requested_ = false;
  int revision_ = 0; // counts the Workbench's state changes
  std::map<QString, int> loaded_revision_;
  QStringList pending_source_lines_; // "#inport" lines the entry editor asked to write

  QMenuBar* menu_bar_ = nullptr;
  QMenu* run_menu_ = nullptr;
  QMenu* view_menu_ = nullptr;
  QMenu* recent_menu_ = nullptr;
  QWidget* panel_ = nullptr;
  QProgressBar* progress_ = nullptr;
  QPushButton* cancel_ = nullptr;
  QSplitter* split_ = nullptr;
  QListWidget* messages_ = nullptr;
  QWidget* lower_ = nullptr;
  QStackedWidget* stack_ = nullptr;
  std::map<QString, CodeEditor*> editors_;
  QTableWidget* grid_ = nullptr;
  QWidget* find_bar_ = nullptr;
  QLineEdit* find_field_ = nullptr;
  QStatusBar* status_ = nullptr;
  QLabel* summary_ = nullptr;
  QLabel* cursor_label_ = nullptr;
  std::vector<QPushButton*> buttons_;
  std::vector<QRadioButton*> radios_;
  std::vector<QAction*> actions_;
};

} // namespace vlm::ui
