// The main window driven as a user drives it: open a design, compile, switch views, read
// the messages of a failing design and jump to their lines, time and check, save views,
// leave the program.
#include <QAction>
#include <QDir>
#include <QListWidget>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSplitter>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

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

    // Edits of the source survive a view change; edits of the Verilog do not.
    w.radio("tessel")->click();
    type_at_end(w, "t = a + 1\n");
    w.radio("node")->click();
    w.radio("verilog")->click();
    w.text_area()->appendPlainText("// my edit");
    w.radio("tessel")->click();
    QVERIFY(w.text_area()->toPlainText().contains("t = a + 1"));
    QVERIFY(QString::fromStdString(w.workbench().tessel_text)
                .contains("s = a + b\r\nd = a - b\r\nt = a + 1\r\n"));
    QVERIFY(!QString::fromStdString(w.workbench().vlog_text).contains("my edit"));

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
    QCOMPARE(w.shown_view(), QString("log"));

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
    type_at_end(w, "// kept by save\n");
    w.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    w.text_area()->setFocus();
    QTest::keyClick(w.text_area(), Qt::Key_S, Qt::ControlModifier);
    const QString v = vlm::ui::test::read_file(dir_.filePath("saved.v"));
    QVERIFY2(v.contains("endmodule\r\n\r\n// kept by save\r\n"), qPrintable(v.right(200)));
    QVERIFY(v.contains("endmodule"));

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
    QTest::mouseClick(w.button("open"), Qt::LeftButton);
    QCOMPARE(d.asked.last(), QString("open: file cannot open"));
    QCOMPARE(d.filters.last(), QString("TESSEL|*.tessel"));
    QVERIFY(!w.button("compile")->isEnabled());

    open(w, d, design("fresh.tessel", kDesign));
    // New saves the shown view first, without a question, then shows an empty source.
    type_at_end(w, "x = a\n");
    const int questions = static_cast<int>(d.asked.size());
    w.action("New(&N)")->trigger();
    QCOMPARE(static_cast<int>(d.asked.size()), questions);
    QVERIFY(
        vlm::ui::test::read_file(dir_.filePath("fresh.tessel")).contains("d = a - b\r\nx = a\r\n"));
    QCOMPARE(w.text_area()->toPlainText(), QString());
    QVERIFY(w.button("compile")->isEnabled());
    QVERIFY(w.workbench().top_name.empty());
  }
};

QTEST_MAIN(MainWindowTest)
#include "main_window_test.moc"
