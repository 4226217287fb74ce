// The main window driven as a user drives it: open a design, compile, switch views, read
// the messages of a failing design and jump to their lines, time and check, save views,
// leave the program.
#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QSplitter>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

#include "ui/code_editor.h"
#include "ui/main_window.h"
#include "ui_support.h"

using vlm::ui::Dialogs;
using vlm::ui::MainWindow;
using vlm::ui::test::ScriptedDialogs;

namespace {

const char* const kDesign = "// two sums\r\n"
                            "#nonstop\r\n"
                            "#inport a man(0, 7, 0)\r\n"
                            "#inport b man(-4, 3, 0)\r\n"
                            "s = a + b\r\n"
                            "d = a - b\r\n";

// Unknown directives on the line indices 1 and 4.
const char* const kFailing = "// broken\r\n"
                             "#foo\r\n"
                             "#nonstop\r\n"
                             "#inport a man(0, 7, 0)\r\n"
                             "#bar\r\n"
                             "y = -a\r\n";

} // namespace

class MainWindowTest : public QObject {
  Q_OBJECT

  QTemporaryDir dir_;

  QString design(const char* name, const char* text) {
    const QString path = dir_.filePath(name);
    vlm::ui::test::write_file(path, text);
    return path;
  }

  // Opens `path` through the "open" button, the dialog answered with the path.
  // Types `text` at the end of the text area.
  static void type_at_end(MainWindow& w, const QString& text) {
    w.text_area()->moveCursor(QTextCursor::End);
    w.text_area()->insertPlainText(text);
  }

  void open(MainWindow& w, ScriptedDialogs& d, const QString& path) {
    d.answers.push_back(Dialogs::kAnswerNo); // "save current source?" when asked
    d.file_names.push_back(path);
    QTest::mouseClick(w.button("open"), Qt::LeftButton);
  }

private slots:
  void initTestCase() {
    // The recent files go to a test location, not the user's settings.
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication::setOrganizationName("VelmoraTest");
    QCoreApplication::setApplicationName("main_window_test");
    QSettings().clear();
  }

  void start_state() {
    ScriptedDialogs d;
    MainWindow w(&d, "");
    QCOMPARE(w.windowTitle(), QString("Velmora"));
    QVERIFY(w.button("open")->isEnabled());
    for (const char* b : {"compile", "timing", "check"})
      QVERIFY(!w.button(b)->isEnabled());
    for (const char* r : {"tessel", "func", "node", "verilog", "log", "csv"})
      QVERIFY(!w.radio(r)->isEnabled());
    QVERIFY(w.radio("tessel")->isChecked());
    QVERIFY(w.message_list()->isHidden());
    QVERIFY(!w.action("Compile(&C)")->isEnabled());
    // Every menu with its access key, in order.
    QStringList menus;
    for (QAction* a : w.menu_bar()->actions())
      menus << a->text();
    QCOMPARE(menus, QStringList({"File(&F)", "Run(&R)", "Edit(&E)", "View(&V)", "Help(&H)"}));
    QVERIFY(!w.menu_bar()->actions()[1]->isEnabled()); // Run
    QVERIFY(!w.menu_bar()->actions()[3]->isEnabled()); // View
    for (const char* item :
         {"New(&N)", "Open(&O)", "Save(&S)", "SaveAs(&A)", "Exit(&X)", "Cut(&X)", "Copy(&C)",
          "Paste(&V)", "SelectAll(&A)", "Environ(&E)", "Help(&H)", "Version(&V)", "Info:Web(&I)"})
      QVERIFY2(w.action(item) != nullptr, item);
  }

  void open_compile_and_switch_views() {
    ScriptedDialogs d;
    MainWindow w(&d, "");
    w.show();
    open(w, d, design("sums.tessel", kDesign));
    QCOMPARE(w.shown_view(), QString("tessel"));
    QVERIFY(w.text_area()->toPlainText().contains("s = a + b"));
    QVERIFY(w.button("compile")->isEnabled());
    QVERIFY(!w.radio("func")->isEnabled());

    QTest::mouseClick(w.button("compile"), Qt::LeftButton);
    QVERIFY(w.radio("verilog")->isEnabled());
    QVERIFY(w.button("timing")->isEnabled());
    QVERIFY(w.button("check")->isEnabled());
    QVERIFY(w.shown_view() == "vlog" || w.shown_view() == "log");
    QVERIFY(w.message_list()->isHidden());

    w.radio("func")->click();
    QCOMPARE(w.shown_view(), QString("func"));
    QVERIFY(w.radio("func")->isChecked());
    QCOMPARE(w.text_area()->toPlainText(),
             QString::fromStdString(w.workbench().func_text).replace("\r\n", "\n"));
    w.radio("verilog")->click();
    QVERIFY(w.text_area()->toPlainText().contains("module"));

    // Edits of the source survive a view change and a compile, with their undo history;
    // the Verilog view is read-only: typing there changes nothing.
    w.radio("tessel")->click();
    type_at_end(w, "t = a + 1\n");
    w.radio("node")->click();
    w.radio("verilog")->click();
    const QString verilog = w.text_area()->toPlainText();
    w.text_area()->setFocus();
    QTest::keyClicks(w.text_area(), "// my edit");
    QCOMPARE(w.text_area()->toPlainText(), verilog);
    w.radio("tessel")->click();
    QVERIFY(w.text_area()->toPlainText().contains("t = a + 1"));
    QTest::mouseClick(w.button("compile"), Qt::LeftButton);
    QVERIFY(QString::fromStdString(w.workbench().tessel_text)
                .contains("s = a + b\r\nd = a - b\r\nt = a + 1\r\n"));
    QVERIFY(w.source_editor()->document()->isUndoAvailable());
    w.source_editor()->undo();
    QVERIFY(!w.source_editor()->toPlainText().contains("t = a + 1"));

    // The View menu does what the radio buttons do.
    w.action("node(&N)")->trigger();
    QCOMPARE(w.shown_view(), QString("node"));
    QVERIFY(w.radio("node")->isChecked());
  }

  void messages_jump_to_their_lines() {
    ScriptedDialogs d;
    MainWindow w(&d, "");
    w.show();
    open(w, d, design("broken.tessel", kFailing));
    QTest::mouseClick(w.button("compile"), Qt::LeftButton);
    QVERIFY(!w.message_list()->isHidden());
    QCOMPARE(w.splitter()->sizes().at(0), 130);
    QCOMPARE(w.message_list()->count(), 2);
    QCOMPARE(w.message_list()->item(0)->text(), QString("line(1): illegal derective(#foo)"));
    QCOMPARE(w.message_list()->item(1)->text(), QString("line(4): illegal derective(#bar)"));
    // The source is shown with the two lines marked and the directives underlined.
    QCOMPARE(w.shown_view(), QString("tessel"));
    QCOMPARE(w.source_editor()->marked_lines(), (std::vector<int>{1, 4}));
    QCOMPARE(w.source_editor()->marked_tokens(), QStringList({"foo", "bar"}));
    QVERIFY(w.status_text().startsWith("compile failed: 2 errors"));

    // Double-click on the second message: the source view selects line index 4.
    QListWidget* list = w.message_list();
    const QRect rect = list->visualItemRect(list->item(1));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, rect.center());
    QCOMPARE(w.shown_view(), QString("tessel"));
    QCOMPARE(w.text_area()->textCursor().selectedText(), QString("#bar"));
    w.goto_message(0);
    QCOMPARE(w.text_area()->textCursor().selectedText(), QString("#foo"));

    // A new compile hides and empties the list before it runs.
    w.text_area()->setPlainText(QString(kDesign).replace("\r\n", "\n"));
    QTest::mouseClick(w.button("compile"), Qt::LeftButton);
    QVERIFY(w.message_list()->isHidden());
    QCOMPARE(w.message_list()->count(), 0);
    QCOMPARE(w.splitter()->sizes().at(0), 0);
    QVERIFY(w.source_editor()->marked_lines().empty());
  }

  void timing_and_check_fill_the_grid() {
    ScriptedDialogs d;
    MainWindow w(&d, "");
    w.show();
    open(w, d, design("checked.tessel", kDesign));
    QTest::mouseClick(w.button("compile"), Qt::LeftButton);
    QVERIFY(!w.action("testbench(&B)")->isEnabled());
    QTest::mouseClick(w.button("timing"), Qt::LeftButton);
    QVERIFY(!w.button("timing")->isEnabled());
    // The design report of the pipelined netlist.
    w.action("report(&P)")->trigger();
    QCOMPARE(w.shown_view(), QString("rpt"));
    QCOMPARE(w.text_area()->toPlainText(),
             QString::fromStdString(w.workbench().report_text).replace("\r\n", "\n"));
    QVERIFY(QString::fromStdString(w.workbench().node_text).startsWith("after timing"));
    QTest::mouseClick(w.button("check"), Qt::LeftButton);
    QCOMPARE(w.shown_view(), QString("csv"));
    QVERIFY(w.radio("csv")->isChecked());
    QVERIFY(w.grid()->isVisible());
    QVERIFY(!w.text_area()->isVisible());
    // 8 x 8 input vectors, each a row.
    QVERIFY(w.grid()->rowCount() >= 64);
    QVERIFY(w.grid()->columnCount() >= 4);
    QCOMPARE(w.progress_bar()->value(), w.progress_bar()->maximum());
    QVERIFY(w.menu_bar()->isEnabled());
    QVERIFY(w.command_panel()->isEnabled());
    const QString csv = vlm::ui::test::read_file(dir_.filePath("checked.csv"));
    QCOMPARE(csv.count("\r\n"), w.grid()->rowCount() + 1);
    // The grid shows exactly the CSV's rows.
    const QStringList lines = csv.split("\r\n", Qt::SkipEmptyParts);
    QVERIFY(lines[1].startsWith(w.grid()->item(0, 0)->text()));
    // The self-checking testbench of the check, saved beside the design.
    w.action("testbench(&B)")->trigger();
    QVERIFY(w.text_area()->toPlainText().contains("module"));
    w.action("Save(&S)")->trigger();
    QVERIFY(vlm::ui::test::read_file(dir_.filePath("checked_tb.v")).contains("$finish"));
  }

  void save_views_and_exit() {
    ScriptedDialogs d;
    MainWindow w(&d, "");
    w.show();
    // Save without a source says so.
    w.action("Save(&S)")->trigger();
    QCOMPARE(d.asked.last(), QString("OK?: No data to save"));

    open(w, d, design("saved.tessel", kDesign));
    QTest::mouseClick(w.button("compile"), Qt::LeftButton);
    w.radio("verilog")->click();
    w.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    w.text_area()->setFocus();
    QTest::keyClick(w.text_area(), Qt::Key_S, Qt::ControlModifier);
    const QString v = vlm::ui::test::read_file(dir_.filePath("saved.v"));
    QCOMPARE(v, QString::fromStdString(w.workbench().vlog_text));
    QVERIFY(v.contains("endmodule"));
    QCOMPARE(w.status_text(), "saved " + dir_.filePath("saved.v"));

    // SaveAs in the func view: the chosen name becomes the base name.
    w.radio("func")->click();
    d.file_names.push_back(dir_.filePath("other.func"));
    w.action("SaveAs(&A)")->trigger();
    QCOMPARE(d.filters.last(), QString("func file|*.func|all files|*.*"));
    QCOMPARE(QString::fromStdString(w.workbench().top_name), dir_.filePath("other"));
    QVERIFY(vlm::ui::test::read_file(dir_.filePath("other.func")).contains("_add"));
    // SaveAs not confirmed.
    w.action("SaveAs(&A)")->trigger();
    QCOMPARE(d.asked.last(), QString("OK?: file cannot open"));

    // exit: Cancel keeps the window and the texts; Yes saves all five texts and closes.
    d.answers.push_back(Dialogs::kAnswerCancel);
    QTest::mouseClick(w.button("exit"), Qt::LeftButton);
    QVERIFY(w.isVisible());
    QCOMPARE(d.asked.last(), dir_.filePath("other") + ": save current data?");
    d.answers.push_back(Dialogs::kAnswerYes);
    QTest::mouseClick(w.button("exit"), Qt::LeftButton);
    QVERIFY(!w.isVisible());
    for (const char* ext : {".tessel", ".func", ".node", ".v", ".log"})
      QVERIFY2(QFile::exists(dir_.filePath(QString("other") + ext)), ext);
    QVERIFY(vlm::ui::test::read_file(dir_.filePath("other.tessel")).contains("s = a + b\r\n"));
  }

  void open_not_confirmed_and_new() {
    ScriptedDialogs d;
    MainWindow w(&d, "");
    w.show();
    // A cancelled dialog is no failure: the status bar says nothing was opened.
    QTest::mouseClick(w.button("open"), Qt::LeftButton);
    QVERIFY(d.asked.isEmpty());
    QCOMPARE(w.status_text(), QString("open: nothing opened (no file chosen)"));
    QCOMPARE(d.filters.last(), QString("TESSEL|*.tessel"));
    QVERIFY(!w.button("compile")->isEnabled());

    open(w, d, design("fresh.tessel", kDesign));
    // New with an unchanged source asks nothing and writes nothing.
    const QString before = vlm::ui::test::read_file(dir_.filePath("fresh.tessel"));
    w.radio("tessel")->click();
    const int questions = static_cast<int>(d.asked.size());
    w.action("New(&N)")->trigger();
    QCOMPARE(static_cast<int>(d.asked.size()), questions);
    QCOMPARE(vlm::ui::test::read_file(dir_.filePath("fresh.tessel")), before);
    QCOMPARE(w.text_area()->toPlainText(), QString());
    QVERIFY(w.button("compile")->isEnabled());
    QVERIFY(w.workbench().top_name.empty());
    QCOMPARE(w.windowTitle(), QString("Velmora - untitled[*]"));
  }

  // Unsaved work: every way out of the source asks Save / Discard / Cancel, and Save
  // writes the source itself, whatever view is shown.
  void unsaved_source_is_asked_about_everywhere() {
    struct Case {
      const char* how; // open, new, exit, exit_menu, close
      Dialogs::Answer answer;
      bool saved;   // the edit reached the design's file
      bool went_on; // the command went on (a new source, the window closed, ...)
    };
    const Case cases[] = {
        {"open", Dialogs::kAnswerSave, true, true},
        {"open", Dialogs::kAnswerDiscard, false, true},
        {"open", Dialogs::kAnswerCancel, false, false},
        {"new", Dialogs::kAnswerSave, true, true},
        {"new", Dialogs::kAnswerCancel, false, false},
        {"exit", Dialogs::kAnswerDiscard, false, true},
        {"exit_menu", Dialogs::kAnswerCancel, false, false},
        {"close", Dialogs::kAnswerSave, true, true},
        {"close", Dialogs::kAnswerCancel, false, false},
    };
    for (const Case& c : cases) {
      const QString what = QString(c.how) + " " + QString::number(c.answer);
      ScriptedDialogs d;
      MainWindow w(&d, "");
      w.show();
      const QString path = design("gain.tessel", kDesign);
      open(w, d, path);
      QTest::mouseClick(w.button("compile"), Qt::LeftButton);
      QVERIFY2(!w.source_modified(), qPrintable(what));
      QVERIFY(!w.isWindowModified());
      w.radio("tessel")->click();
      type_at_end(w, "e = a + 1\n");
      QVERIFY(w.source_modified());
      QCOMPARE(w.windowTitle(), QString("Velmora - gain.tessel[*]"));
      QVERIFY(w.isWindowModified()); // the title shows "gain.tessel*"
      w.radio("verilog")->click();
      d.answers.clear();
      d.asked.clear();
      d.answers.push_back(c.answer);
      const QString other = design("other.tessel", "y = 1\r\n");
      if (QString(c.how) == "open") {
        d.file_names.push_back(other);
        QTest::mouseClick(w.button("open"), Qt::LeftButton);
      } else if (QString(c.how) == "new") {
        w.action("New(&N)")->trigger();
      } else if (QString(c.how) == "exit") {
        QTest::mouseClick(w.button("exit"), Qt::LeftButton);
      } else if (QString(c.how) == "exit_menu") {
        w.action("Exit(&X)")->trigger();
      } else {
        w.close(); // the window's close button
      }
      QCOMPARE(d.asked.size(), 1);
      QCOMPARE(d.asked[0], QString("Velmora: save changes to gain.tessel?"));
      const QString file = vlm::ui::test::read_file(path);
      QVERIFY2(file.contains("e = a + 1\r\n") == c.saved, qPrintable(what));
      QVERIFY2(!QFile::exists(dir_.filePath("gain.v")), qPrintable(what)); // never the view
      if (QString(c.how) == "open")
        QCOMPARE(w.source_editor()->toPlainText().contains("y = 1"), c.went_on);
      else if (QString(c.how) == "new")
        QCOMPARE(w.source_editor()->toPlainText().isEmpty(), c.went_on);
      else
        QCOMPARE(!w.isVisible(), c.went_on);
      if (!c.went_on)
        QVERIFY(w.source_modified());
      QFile::remove(path);
      QFile::remove(dir_.filePath("gain.v"));
      w.source_editor()->document()->setModified(false); // let the window go
    }
  }

  // The fir8 example with a misspelled link on the first line of a statement continued on
  // the next: the message, its mark and its double-click all name that first line.
  void errors_are_marked_at_their_token() {
    ScriptedDialogs d;
    MainWindow w(&d, "");
    w.show();
    QString fir = vlm::ui::test::read_file(vlm::ui::test::source_path("examples/fir8.tessel"));
    fir.replace("5 * x1 +", "5 * xl +");
    open(w, d, design("fir8.tessel", fir.toUtf8().constData()));
    QTest::mouseClick(w.button("compile"), Qt::LeftButton);
    QVERIFY(w.message_list()->count() >= 1);
    QCOMPARE(w.message_list()->item(0)->text(), QString("line(36): link(xl) not defined a"));
    QCOMPARE(w.shown_view(), QString("tessel"));
    QCOMPARE(w.source_editor()->marked_lines(), std::vector<int>{36});
    QVERIFY(w.source_editor()->marked_tokens().contains("xl"));
    QVERIFY(w.source_editor()->mark_message(36).contains("link(xl) not defined a"));
    w.radio("log")->click();
    w.goto_message(0);
    QCOMPARE(w.shown_view(), QString("tessel"));
    QVERIFY(w.text_area()->textCursor().selectedText().contains("5 * xl +"));
    QCOMPARE(w.cursor_label()->text().left(8), QString("line 37,"));
  }

  void shortcuts_recent_files_and_status() {
    ScriptedDialogs d;
    MainWindow w(&d, "");
    w.show();
    const std::pair<const char*, QKeySequence> keys[] = {
        {"Open(&O)", QKeySequence("Ctrl+O")},    {"New(&N)", QKeySequence("Ctrl+N")},
        {"Save(&S)", QKeySequence("Ctrl+S")},    {"Exit(&X)", QKeySequence("Ctrl+Q")},
        {"Find(&F)", QKeySequence("Ctrl+F")},    {"Compile(&C)", QKeySequence("F5")},
        {"Timing(&T)", QKeySequence("F6")},      {"Check(&K)", QKeySequence("F7")},
        {"GotoLine(&G)", QKeySequence("Ctrl+G")}};
    for (const auto& [item, key] : keys)
      QCOMPARE(w.action(item)->shortcut(), key);

    const QString path = design("status.tessel", kDesign);
    open(w, d, path);
    QCOMPARE(w.recent_files().first(), QFileInfo(path).absoluteFilePath());
    QVERIFY(w.recent_menu()->actions().first()->text().contains(path));
    // F5 compiles: the status bar names the outputs and their widths.
    w.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    QTest::keyClick(&w, Qt::Key_F5);
    QCOMPARE(w.status_text(), QString("compiled: 2 outputs (s 5 bits, d 5 bits)"));
    QTest::keyClick(&w, Qt::Key_F6);
    QVERIFY2(w.status_text().startsWith("timing: latency "), qPrintable(w.status_text()));
    QVERIFY(w.status_text().contains(" registers ("));
    QTest::keyClick(&w, Qt::Key_F7);
    QCOMPARE(w.status_text(), "checked: 64 vectors in " + dir_.filePath("status.csv"));
    // Save in the csv view says where the rows are instead of doing nothing.
    w.action("Save(&S)")->trigger();
    QCOMPARE(w.status_text(),
             "csv: nothing to save, the check wrote its rows to " + dir_.filePath("status.csv"));
    // The next Open dialog starts in the last directory.
    d.file_names.push_back(QString());
    w.open_command();
    QCOMPARE(d.start_dir, QFileInfo(path).absolutePath());
    // With a clock target (the timing page of the settings) the status names the target and
    // the model's estimate in place of the limit.
    w.workbench().eiviron.clock_mhz = 150.0;
    w.workbench().eiviron.device = "ice40-hx";
    QTest::keyClick(&w, Qt::Key_F5);
    QTest::keyClick(&w, Qt::Key_F6);
    QVERIFY2(w.status_text().contains(", target 150 MHz, estimated "), qPrintable(w.status_text()));
    QVERIFY2(w.status_text().endsWith(" MHz (ice40-hx)"), qPrintable(w.status_text()));
  }

  void find_and_go_to_line_in_every_view() {
    ScriptedDialogs d;
    MainWindow w(&d, "");
    w.show();
    open(w, d, design("find.tessel", kDesign));
    QTest::mouseClick(w.button("compile"), Qt::LeftButton);
    for (const char* view : {"tessel", "func", "verilog"}) {
      w.radio(view)->click();
      w.find_command();
      QVERIFY(w.find_bar()->isVisible());
      w.find_field()->setText("b");
      QTest::keyClick(w.find_field(), Qt::Key_Return);
      QCOMPARE(w.text_area()->textCursor().selectedText(), QString("b"));
      const int first = w.text_area()->textCursor().selectionStart();
      QVERIFY(w.find_next());
      QVERIFY(w.text_area()->textCursor().selectionStart() != first);
    }
    w.find_field()->setText("no such text");
    QVERIFY(!w.find_next());
    QCOMPARE(w.status_text(), QString("find: \"no such text\" not found"));
    w.radio("tessel")->click();
    d.texts.push_back("5");
    w.goto_line_command();
    QCOMPARE(w.text_area()->textCursor().selectedText(), QString("s = a + b"));
    d.texts.push_back("99");
    w.goto_line_command();
    QCOMPARE(w.status_text(), QString("go to line: no line 99"));
  }

  // At 900 x 500 every menu and every command stays visible: the panel moves below the
  // menus and wraps.
  void layout_reflows_with_the_window() {
    ScriptedDialogs d;
    MainWindow w(&d, "");
    w.show();
    for (const QSize size : {QSize(1264, 563), QSize(900, 500), QSize(520, 500)}) {
      w.resize(size);
      QTest::qWait(1);
      const QRect menus = w.menu_bar()->geometry();
      for (QAction* menu : w.menu_bar()->actions()) {
        const QRect r = w.menu_bar()->actionGeometry(menu);
        QVERIFY2(r.isValid() && r.right() < menus.width(), qPrintable(menu->text()));
      }
      const QRect panel = w.command_panel()->geometry();
      QVERIFY(!panel.intersects(menus));
      QVERIFY(panel.right() < w.width());
      for (const char* b : {"open", "compile", "timing", "check", "exit"}) {
        const QRect r = w.button(b)->geometry();
        QVERIFY2(r.right() < panel.width() && r.bottom() < panel.height(), b);
      }
      QVERIFY(w.splitter()->geometry().top() > panel.bottom());
      QVERIFY(w.splitter()->geometry().bottom() < w.status_bar()->geometry().top());
    }
  }

  void check_can_be_cancelled() {
    ScriptedDialogs d;
    MainWindow w(&d, "");
    w.show();
    open(w, d,
         design("long.tessel", "#nonstop\r\n#inport a man(0, 1023, 0)\r\n"
                               "#inport b man(0, 255, 0)\r\ny = a + b\r\n"));
    w.workbench().eiviron.checker_cases = 1 << 18;
    QTest::mouseClick(w.button("compile"), Qt::LeftButton);
    // A person presses "cancel" while the check runs.
    QTimer::singleShot(0, &w, [&w] {
      QVERIFY(w.cancel_button()->isVisible());
      QTest::mouseClick(w.cancel_button(), Qt::LeftButton);
    });
    QTest::mouseClick(w.button("check"), Qt::LeftButton);
    QVERIFY(w.workbench().check_cancelled);
    QVERIFY(w.workbench().check_rows < (1 << 18) / 2);
    QCOMPARE(w.grid()->rowCount(), int(w.workbench().check_rows));
    QVERIFY(w.status_text().startsWith("check cancelled: "));
    QVERIFY(!w.cancel_button()->isVisible());
    QVERIFY(w.command_panel()->isEnabled());
  }

  void help_windows_open_over_the_main_window() {
    ScriptedDialogs d;
    MainWindow w(&d, "");
    // Inside the offscreen screen (800 x 600), where the window is kept.
    w.move(50, 40);
    w.resize(700, 500);
    w.show();
    w.action("Version(&V)")->trigger();
    QWidget* version = nullptr;
    for (QWidget* top : QApplication::topLevelWidgets())
      if (top->windowTitle() == "Velmora: Help - Version" && top->isVisible())
        version = top;
    QVERIFY(version != nullptr);
    const QPoint offset = version->frameGeometry().center() - w.frameGeometry().center();
    QVERIFY2(offset.manhattanLength() < 40, qPrintable(QString::number(offset.manhattanLength())));
    version->close();
  }
};

QTEST_MAIN(MainWindowTest)
#include "main_window_test.moc"
