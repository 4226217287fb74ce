// The main window: a face over one Workbench. It shows one of the Workbench's texts at a
// time (or the check results in a grid), mirrors its availability flags in the command
// buttons, view radio buttons and menu items, lists the compile messages above the text
// and jumps to a message's source line on double-click. All logic stays in the Workbench;
// the window only stores the edited text back and calls the commands.
#pragma once

#include <QWidget>
#include <memory>
#include <string>
#include <vector>

#include "ui/dialogs.h"
#include "workbench/front_end.h"
#include "workbench/workbench.h"

class QAction;
class QListWidget;
class QMenu;
class QMenuBar;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QSplitter;
class QTableWidget;

namespace vlm {
struct ShownMessage;
}

namespace vlm::ui {

class MainWindow : public QWidget, public FrontEnd {
  Q_OBJECT
public:
  // `dialogs` answers the window's questions (nullptr: the toolkit's dialogs);
  // `settings_file` is what the Workbench reads at start.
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
  void checker_header(const std::vector<std::string>& fields) override;
  void checker_row(const std::vector<std::string>& fields) override;
  void message_box(const std::string& text, const std::string& caption) override;

  // ---- Commands (the buttons and menu items call these) ----
  void open_command();
  void new_command();
  void compile_command();
  void timing_command();
  void check_command();
  // Save the shown view: `key` "" asks for a name (SaveAs), otherwise it is the base name.
  void save_file(const std::string& key);
  // Save the five texts under `key` (the exit operations).
  void save_all(const std::string& key);
  void exit_button();
  void exit_menu();
  void environ_command();
  // Selects the source line of the message at `row` of the message list.
  void goto_message(int row);

  // ---- What a test reads ----
  QPlainTextEdit* text_area() const { return text_; }
  QListWidget* message_list() const { return messages_; }
  QTableWidget* grid() const { return grid_; }
  QProgressBar* progress_bar() const { return progress_; }
  QSplitter* splitter() const { return split_; }
  QPushButton* button(const QString& caption) const;
  QRadioButton* radio(const QString& caption) const;
  QMenuBar* menu_bar() const { return menu_bar_; }
  QWidget* command_panel() const { return panel_; }
  QAction* action(const QString& text) const;
  const QString& shown_view() const { return shown_; }

protected:
  void resizeEvent(QResizeEvent* event) override;

private:
  void build_menus();
  void build_panel();
  void lay_out();
  void set_list_visible(bool visible);
  void show_messages(const std::vector<ShownMessage>& shown);
  void store_source_if_shown();
  // The shown view's text in the Workbench, or nullptr for "csv" / nothing.
  std::string* view_text(const QString& key);
  bool write_text(const std::string& path, const std::string& text, const QString& filter,
                  const QString& title);

  std::unique_ptr<QtDialogs> own_dialogs_;
  Dialogs* dialogs_;
  std::unique_ptr<Workbench> workbench_;
  QString shown_; // the view key whose text is in the text area (or "csv")

  QMenuBar* menu_bar_ = nullptr;
  QMenu* run_menu_ = nullptr;
  QMenu* view_menu_ = nullptr;
  QWidget* panel_ = nullptr;
  QProgressBar* progress_ = nullptr;
  QSplitter* split_ = nullptr;
  QListWidget* messages_ = nullptr;
  QWidget* lower_ = nullptr;
  QPlainTextEdit* text_ = nullptr;
  QTableWidget* grid_ = nullptr;
  std::vector<QPushButton*> buttons_;
  std::vector<QRadioButton*> radios_;
  std::vector<QAction*> actions_;
  int progress_steps_ = 100;
};

} // namespace vlm::ui
