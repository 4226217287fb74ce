// The settings editor and the help windows, driven as a user drives them; and, when
// VELMORA_SCREENSHOT_DIR is set, the README's pictures of the main window.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QtTest>

#include "ui/code_editor.h"
#include "ui/environ_editor.h"
#include "ui/help_windows.h"
#include "ui/main_window.h"
#include "ui_support.h"

using vlm::Eiviron;
using vlm::ui::EnvironEditor;
using vlm::ui::Manual;
using vlm::ui::test::ScriptedDialogs;

class WindowsTest : public QObject {
  Q_OBJECT

  QTemporaryDir dir_;

  QString manual_file(const QByteArray& text) {
    const QString path = dir_.filePath("help.txt");
    vlm::ui::test::write_file(path, text);
    return path;
  }

private slots:
  void environ_editor_shows_the_defaults() {
    Eiviron env;
    ScriptedDialogs d;
    EnvironEditor e(env, &d);
    QCOMPARE(e.windowTitle(), QString("Velmora: EnvironEditor"));
    QCOMPARE(e.field("limit logic delay")->text(), QString("4"));
    for (const char* f : {"add-sub", "multiply", "and-or", "if-then-else"})
      QCOMPARE(e.field(f)->text(), QString("1"));
    QCOMPARE(e.field("mul-const block size")->text(), QString("16"));
    QCOMPARE(e.field("noise bits")->text(), QString("0"));
    QCOMPARE(e.field("maximum checker cases")->text(), QString("512"));
    QVERIFY(e.box("independent nan wire")->isChecked());
    QVERIFY(!e.box("always multiply by logic")->isChecked());
    QVERIFY(e.nan_choice("false")->isChecked());
    QCOMPARE(e.tabs()->count(), 3);
    QCOMPARE(e.tabs()->tabText(0), QString("compile"));
    QCOMPARE(e.tabs()->tabText(1), QString("timing"));
    QCOMPARE(e.tabs()->tabText(2), QString("check"));
    for (int page = 0; page < 3; ++page)
      for (const char* b : {"Save", "Read", "Cancel", "Set"})
        QVERIFY(e.page_button(page, b) != nullptr);
  }

  void environ_editor_set_read_save() {
    Eiviron env;
    ScriptedDialogs d;
    {
      EnvironEditor e(env, &d);
      e.show();
      QTest::keyClicks(e.field("noise bits"), "abc");
      e.field("noise bits")->setText("abc");
      e.field("maximum checker cases")->setText("100");
      e.box("always multiply by logic")->setChecked(true);
      QTest::mouseClick(e.nan_choice("true"), Qt::LeftButton);
      QTest::mouseClick(e.page_button(0, "Set"), Qt::LeftButton);
      // "abc" keeps the previous value, and the editor says so and stays open.
      QVERIFY(e.isVisible());
      QCOMPARE(d.asked.last(), QString("environ: noise bits: \"abc\" is not a number; kept 0"));
      QCOMPARE(e.field("noise bits")->text(), QString("0"));
      QTest::mouseClick(e.page_button(0, "Set"), Qt::LeftButton);
      QCOMPARE(e.result(), int(QDialog::Accepted));
    }
    QCOMPARE(env.noise_bits, 0);
    QCOMPARE(env.checker_cases, 100);
    QVERIFY(env.use_logic_mul);
    QCOMPARE(env.nan_result, 1);

    {
      // A limit that is not a number: said, kept, the editor stays open.
      EnvironEditor e(env, &d);
      e.show();
      e.field("limit logic delay")->setText("abc");
      QTest::mouseClick(e.page_button(1, "Set"), Qt::LeftButton);
      QVERIFY(e.isVisible());
      QCOMPARE(d.asked.last(),
               QString("environ: limit logic delay: \"abc\" is not a number; kept 4"));
      QCOMPARE(e.field("limit logic delay")->text(), QString("4"));
      QCOMPARE(env.limit_delay, 4.0);
    }
    {
      // A limit not above every operation delay is stored but keeps the editor open,
      // its field showing the largest operation delay.
      EnvironEditor e(env, &d);
      e.show();
      e.field("multiply")->setText("6");
      QTest::mouseClick(e.page_button(1, "Set"), Qt::LeftButton);
      QVERIFY(e.isVisible());
      QCOMPARE(e.field("limit logic delay")->text(), QString("6"));
      QCOMPARE(env.mul_delay, 6.0);
      QCOMPARE(env.limit_delay, 4.0);
      // Save writes the fields, Read fills them back; the record changes only on Set.
      d.file_names.push_back(dir_.filePath("mine.env"));
      QTest::mouseClick(e.page_button(2, "Save"), Qt::LeftButton);
      QCOMPARE(d.filters.last(), QString("environ|*.env"));
      const QString saved = vlm::ui::test::read_file(dir_.filePath("mine.env"));
      QCOMPARE(saved.count("\r\n"), 13);
      QVERIFY(saved.startsWith("6\r\n1\r\ny\r\n6\r\n"));
      e.field("multiply")->setText("2");
      d.file_names.push_back(dir_.filePath("mine.env"));
      QTest::mouseClick(e.page_button(0, "Read"), Qt::LeftButton);
      QCOMPARE(e.field("multiply")->text(), QString("6"));
      QCOMPARE(e.field("limit logic delay")->text(), QString("6"));
      QCOMPARE(env.limit_delay, 4.0); // Read changes the fields only
      QTest::mouseClick(e.page_button(0, "Cancel"), Qt::LeftButton);
      QCOMPARE(e.result(), int(QDialog::Rejected));
    }
    QCOMPARE(env.limit_delay, 4.0);
  }

  void environ_editor_clock_target() {
    Eiviron env;
    ScriptedDialogs d;
    {
      EnvironEditor e(env, &d);
      e.show();
      QCOMPARE(e.field("clock MHz")->text(), QString());
      QCOMPARE(e.device()->currentText(), QString("generic"));
      QCOMPARE(e.device()->count(), 2);
      // A clock that is no frequency: said, kept, the editor stays open.
      e.field("clock MHz")->setText("fast");
      QTest::mouseClick(e.page_button(1, "Set"), Qt::LeftButton);
      QVERIFY(e.isVisible());
      QCOMPARE(d.asked.last(),
               QString("environ: clock MHz: \"fast\" is not a frequency in MHz; kept none"));
      QCOMPARE(env.clock_mhz, 0.0);
      e.field("clock MHz")->setText("125");
      e.device()->setCurrentText("ice40-hx");
      QTest::mouseClick(e.page_button(1, "Set"), Qt::LeftButton);
      QCOMPARE(e.result(), int(QDialog::Accepted));
    }
    QCOMPARE(env.clock_mhz, 125.0);
    QCOMPARE(env.device, std::string("ice40-hx"));
    // The editor shows the target again; the settings file keeps its 13 lines.
    EnvironEditor e(env, &d);
    QCOMPARE(e.field("clock MHz")->text(), QString("125"));
    QCOMPARE(e.device()->currentText(), QString("ice40-hx"));
    d.file_names.push_back(dir_.filePath("clock.env"));
    QTest::mouseClick(e.page_button(1, "Save"), Qt::LeftButton);
    QCOMPARE(vlm::ui::test::read_file(dir_.filePath("clock.env")).count("\r\n"), 13);
    // An empty field sets no target.
    e.field("clock MHz")->setText("");
    QTest::mouseClick(e.page_button(1, "Set"), Qt::LeftButton);
    QCOMPARE(env.clock_mhz, 0.0);
  }

  void manual_search_walks_the_matches() {
    Manual m(manual_file("one key\r\nkey two\r\nthree key aaaa\r\n"));
    QCOMPARE(m.windowTitle(), QString("Velmora: Help - Help"));
    QCOMPARE(m.key_label()->text(), QString("search key"));
    // An empty key does nothing.
    m.search();
    QCOMPARE(m.key_label()->text(), QString("search key"));

    m.key_field()->setText("key");
    QTest::mouseClick(m.search_button(), Qt::LeftButton);
    QCOMPARE(m.key_label()->text(), QString("1 / 3"));
    QCOMPARE(m.search_button()->text(), QString("next"));
    QCOMPARE(m.text_area()->textCursor().selectionStart(), 4);
    QTest::mouseClick(m.search_button(), Qt::LeftButton);
    QCOMPARE(m.key_label()->text(), QString("2 / 3"));
    QCOMPARE(m.text_area()->textCursor().selectedText(), QString("key"));
    QCOMPARE(m.text_area()->textCursor().selectionStart(), 8);
    QTest::mouseClick(m.search_button(), Qt::LeftButton);
    QCOMPARE(m.key_label()->text(), QString("3 / 3"));
    QTest::mouseClick(m.search_button(), Qt::LeftButton);
    QCOMPARE(m.search_button()->text(), QString("search"));
    QCOMPARE(m.key_label()->text(), QString("search key"));
    QCOMPARE(m.key_field()->text(), QString());

    // Matches do not overlap; a changed key starts a new search at once.
    m.key_field()->setText("key");
    m.search();
    m.key_field()->setText("aa");
    m.search();
    QCOMPARE(m.key_label()->text(), QString("1 / 2"));
    // One match: the button stays "search" and a second press finds it again.
    m.key_field()->setText("two");
    m.search();
    m.key_field()->setText("one");
    m.search();
    QCOMPARE(m.key_label()->text(), QString("1 / 1"));
    QCOMPARE(m.search_button()->text(), QString("search"));
    m.search();
    QCOMPARE(m.key_label()->text(), QString("1 / 1"));
    m.key_field()->setText("absent");
    m.search();
    QCOMPARE(m.key_label()->text(), QString("not found"));
    // Enter in the key field searches.
    m.key_field()->setText("two");
    QTest::keyClick(m.key_field(), Qt::Key_Return);
    QCOMPARE(m.key_label()->text(), QString("1 / 1"));
    m.close();
  }

  void manual_topics_are_the_headings_of_help_txt() {
    Manual m(vlm::ui::test::source_path("help.txt"));
    QVERIFY(!m.manual_text().isEmpty());
    QCOMPARE(m.topic_list()->count(), 43);
    QCOMPARE(m.topic_list()->currentIndex(), -1);
    const QString shown = m.text_area()->toPlainText();
    for (int i = 0; i < m.topic_list()->count(); ++i) {
      // The heading as written in the manual, and beside it what it means.
      const QString topic = m.topic_list()->itemData(i).toString();
      QCOMPARE(m.topic_list()->itemText(i),
               topic + "  (" + vlm::ui::manual_topic_titles()[size_t(i)] + ")");
      QVERIFY2(shown.contains(topic), qPrintable(topic));
      m.choose_topic(i);
      QCOMPARE(m.text_area()->textCursor().selectedText(), topic);
    }
    m.close();
  }

  void manual_without_help_txt_says_so() {
    Manual m(dir_.filePath("missing/help.txt"));
    QVERIFY(m.text_area()->toPlainText().contains("help.txt was not found"));
    m.close();
  }

  void version_window() {
    auto* v = new vlm::ui::HelpWindow();
    QCOMPARE(v->windowTitle(), QString("Velmora: Help - Version"));
    QCOMPARE(v->label()->text(), QString("\nVelmora\n Version: 1.08g"));
    v->close();
  }

  void web_page_window_goes_back_and_forward() {
    const QString url = vlm::ui::home_page_url();
    QVERIFY(!url.isEmpty());
    auto* cm = new vlm::ui::CM(url, 880);
    QVERIFY(cm->view()->toPlainText().contains("Velmora"));
    QVERIFY(!cm->back_button()->isEnabled());
    QVERIFY(!cm->forward_button()->isEnabled());
    cm->view()->setSource(QUrl(url).resolved(QUrl("language.html")));
    QVERIFY(cm->view()->toPlainText().contains("TESSEL in one page"));
    QVERIFY(cm->back_button()->isEnabled());
    QTest::mouseClick(cm->back_button(), Qt::LeftButton);
    QVERIFY(cm->view()->toPlainText().contains("The full manual"));
    QVERIFY(cm->forward_button()->isEnabled());
    QTest::mouseClick(cm->forward_button(), Qt::LeftButton);
    QVERIFY(cm->view()->toPlainText().contains("TESSEL in one page"));
    cm->close();
  }

  // The README's pictures: the main window after a compile and the grid of a check.
  void screenshots() {
    const QByteArray out = qgetenv("VELMORA_SCREENSHOT_DIR");
    if (out.isEmpty())
      QSKIP("VELMORA_SCREENSHOT_DIR not set");
    ScriptedDialogs d;
    vlm::ui::MainWindow w(&d, "");
    w.show();
    d.file_names.push_back(vlm::ui::test::source_path("examples/demo.tessel"));
    w.open_command();
    w.compile_command();
    w.disp("vlog");
    QVERIFY(w.grab().save(QString::fromUtf8(out) + "/main_window.png"));
    {
      // The source with its line numbers, highlighting and an error marked: the FIR
      // filter with a misspelled link.
      ScriptedDialogs d2;
      vlm::ui::MainWindow e(&d2, "");
      e.resize(1100, 700);
      e.show();
      QString fir = vlm::ui::test::read_file(vlm::ui::test::source_path("examples/fir8.tessel"));
      fir.replace("5 * x1 +", "5 * xl +");
      const QString bad = dir_.filePath("fir8.tessel");
      vlm::ui::test::write_file(bad, fir.toUtf8());
      d2.file_names.push_back(bad);
      e.open_command();
      e.compile_command();
      QVERIFY(!e.source_editor()->marked_lines().empty());
      e.source_editor()->goto_line(e.source_editor()->marked_lines().front());
      e.source_editor()->moveCursor(QTextCursor::StartOfLine); // the mark, not a selection
      QVERIFY(e.grab().save(QString::fromUtf8(out) + "/source_errors.png"));
      // The status bar after a timing run of the filter as it ships.
      const QString good = dir_.filePath("fir8_ok.tessel");
      QFile::copy(vlm::ui::test::source_path("examples/fir8.tessel"), good);
      d2.file_names.push_back(good);
      d2.answers.push_back(vlm::ui::Dialogs::kAnswerDiscard);
      e.open_command();
      e.compile_command();
      e.timing_command();
      QVERIFY(e.status_text().startsWith("timing: latency"));
      QVERIFY(e.grab().save(QString::fromUtf8(out) + "/timing_status.png"));
      e.source_editor()->document()->setModified(false);
    }
    // The check writes its CSV beside the design: work on a copy in a temp dir.
    const QString copy = dir_.filePath("demo.tessel");
    QFile::copy(vlm::ui::test::source_path("examples/demo.tessel"), copy);
    d.file_names.push_back(copy);
    d.answers.push_back(vlm::ui::Dialogs::kAnswerNo);
    w.open_command();
    w.compile_command();
    w.timing_command();
    w.check_command();
    QVERIFY(w.grid()->rowCount() > 0);
    QVERIFY(w.grab().save(QString::fromUtf8(out) + "/check_grid.png"));
    Manual m(vlm::ui::test::source_path("help.txt"));
    m.show();
    m.topic_list()->setCurrentIndex(17);
    m.choose_topic(17);
    QVERIFY(m.grab().save(QString::fromUtf8(out) + "/help_viewer.png"));
    m.close();
  }
};

QTEST_MAIN(WindowsTest)
#include "windows_test.moc"
