// The report view of the main window after a check: it ends with the accuracy of every
// output against the ideal mathematics, as the command line's report does.
#include <QAction>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include "ui/main_window.h"
#include "ui_support.h"

using vlm::ui::Dialogs;
using vlm::ui::MainWindow;
using vlm::ui::test::ScriptedDialogs;

class ReportAccuracyTest : public QObject {
  Q_OBJECT

private slots:
  void report_view_ends_with_the_accuracy_after_a_check() {
    QTemporaryDir dir;
    const QString path = dir.filePath("root.tessel");
    QVERIFY(vlm::ui::test::write_file(
        path, "#nonstop\r\n#inport x man(0, 15, 0)\r\ny = sqrt(x)\r\nz = x * 3\r\n"));
    ScriptedDialogs d;
    MainWindow w(&d, "");
    w.show();
    d.answers.push_back(Dialogs::kAnswerNo); // "save current source?" when asked
    d.file_names.push_back(path);
    QTest::mouseClick(w.button("open"), Qt::LeftButton);
    QTest::mouseClick(w.button("compile"), Qt::LeftButton);

    w.action("report(&P)")->trigger();
    QCOMPARE(w.shown_view(), QString("rpt"));
    QVERIFY(!w.text_area()->toPlainText().contains("accuracy"));

    QTest::mouseClick(w.button("check"), Qt::LeftButton);
    QCOMPARE(w.shown_view(), QString("csv"));
    w.action("report(&P)")->trigger();
    const QString shown = w.text_area()->toPlainText();
    QVERIFY2(shown.contains("\naccuracy against the ideal mathematics over the check's 16 vectors"),
             qPrintable(shown));
    QVERIFY2(shown.contains("\n  z       16       16     0              0"), qPrintable(shown));
    QCOMPARE(shown, QString::fromStdString(w.workbench().report_text).replace("\r\n", "\n"));
  }
};

QTEST_MAIN(ReportAccuracyTest)
#include "report_accuracy_test.moc"
