// The entry, check and delay editors driven as a user drives them: a design without
// "#inport" lines gets its inputs in the entry editor during the compile, and then
// compiles, times and checks exactly like the same design with the inputs written in the
// source (whose CSV the Icarus cross-check proves).
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <functional>

#include "graph/link.h"
#include "netlist/wire.h"
#include "support/crosscheck.h"
#include "ui/code_editor.h"
#include "ui/entry_editor.h"
#include "ui/main_window.h"
#include "ui_support.h"
#include "workbench/arena.h"

using vlm::Arena;
using vlm::Eiviron;
using vlm::Link;
using vlm::Wire;
using vlm::ui::CheckEditor;
using vlm::ui::DelayEditor;
using vlm::ui::Dialogs;
using vlm::ui::EntryEditor;
using vlm::ui::MainWindow;
using vlm::ui::test::ScriptedDialogs;

namespace {

// Runs `drive` on the next modal dialog of type T once it is open; a dialog that a
// failed check left open is closed so that the test ends.
template <class T> void when_open(std::function<void(T*)> drive) {
  // A zero-time single shot fires only once control is back in an event loop, which is the modal
  // loop of the dialog that the caller's next command opens. So this must be called before that
  // command, because the command blocks until the dialog closes.
  QTimer::singleShot(0, [drive] {
    T* dialog = qobject_cast<T*>(QApplication::activeModalWidget());
    // A failed QVERIFY returns from this lambda only and skips the drive. The test function goes
    // on, so each caller sets a `drove` flag at the end of its drive and checks it afterwards.
    QVERIFY(dialog != nullptr);
    drive(dialog);
    // A failed check inside `drive` returns early and leaves the dialog open. Rejecting it ends
    // the modal loop, so the blocked command returns and the test can finish.
    if (dialog->isVisible())
      dialog->reject();
  });
}

// Clearing first replaces the old text: typing "5" into a field holding "0" would otherwise give
// "05". keyClicks sends real key events, so the editor reacts as it does to a user typing.
void type(QLineEdit* e, const QString& text) {
  e->clear();
  QTest::keyClicks(e, text);
}

// Builds a link with the mantissa range min..max, marked as specified, for editors built straight
// from links without a compile.
Link* make_link(Arena& arena, const char* name, int64_t min, int64_t max) {
  Link* l = Link::create(arena, name);
  l->man->set_prop(min, max, 0);
  l->specified = true;
  return l;
}

} // namespace

// Each private slot is one test case run by QTEST_MAIN. dir_ is shared by all slots, and every
// slot writes its own file names into it.
class EditorsTest : public QObject {
  Q_OBJECT

  QTemporaryDir dir_;

private slots:
  // Compiles a design whose inputs come only from the entry editor, then checks that its Verilog
  // and CSV match those of the same design with "#inport" lines, which is cross-checked with
  // Icarus.
  void entry_editor_sets_the_inputs_of_a_compile() {
    // No "#inport" and no "#nonstop": the compile opens the entry editor.
    const QString path = dir_.filePath("free.tessel");
    vlm::ui::test::write_file(path, "#entry f\r\n"
                                    "f.(s, d)(a, b)\r\n"
                                    "  s = a + b\r\n"
                                    "  d = a - b\r\n");
    // ScriptedDialogs stands in for the user: file_names gives the path that open_command asks
    // for, answers holds the replies to questions, and asked records each question put.
    ScriptedDialogs d;
    MainWindow w(&d, "");
    w.show();
    d.file_names.push_back(path);
    w.open_command();

    bool drove = false;
    // Registered before compile_command, because the compile blocks inside the entry editor's
    // modal loop until the editor closes.
    when_open<EntryEditor>([&](EntryEditor* e) {
      QCOMPARE(e->windowTitle(), QString("Velmora: EntryEditor"));
      QCOMPARE(e->entry_list()->currentText(), QString("f"));
      QCOMPARE(e->input_list()->count(), 2);
      // a is shown first, initialised as the certain constant 0.
      QCOMPARE(e->name_label()->text(), QString("a"));
      QCOMPARE(e->field("man", "min")->text(), QString("0"));
      QCOMPARE(e->field("man", "max")->text(), QString("0"));
      QVERIFY(!e->box("man")->isEnabled());
      QVERIFY(e->box("man")->isChecked());
      QVERIFY(e->group("exp")->isHidden());

      // A minimum above the maximum is refused with a note; the editor stays on a.
      type(e->field("man", "min"), "5");
      type(e->field("man", "max"), "1");
      QTest::mouseClick(e->button("close"), Qt::LeftButton);
      QVERIFY(d.asked.last().contains("min(5) is above max(1)"));
      QVERIFY(e->isVisible());
      QCOMPARE(e->name_label()->text(), QString("a"));

      type(e->field("man", "min"), "-4");
      type(e->field("man", "max"), "3");
      // Ticking "exp" shows its group, and ticking "of" starts it on the "var" choice. These match
      // exp(...) and the bare "of" in the expected "#inport" line.
      e->box("exp")->click();
      QVERIFY(!e->group("exp")->isHidden());
      type(e->field("exp", "bias"), "-1");
      type(e->field("exp", "max"), "2");
      e->box("of")->click();
      QVERIFY(e->flag_choice("of", "var")->isChecked());

      // The delay editor for a: the mantissa arrives at logic delay 2.
      QTest::mouseClick(e->button("delay"), Qt::LeftButton);
      // The delay editor is a child of the entry editor. Its exp radio is enabled because exp was
      // just ticked; uf was never ticked, so its radio is disabled.
      auto* delay = e->findChild<DelayEditor*>();
      QVERIFY(delay != nullptr);
      QVERIFY(delay->radio("exp")->isEnabled());
      QVERIFY(!delay->radio("uf")->isEnabled());
      type(delay->logic_field(), "2");
      QTest::mouseClick(delay->button("set"), Qt::LeftButton);
      // Set writes the logic delay straight into the link's mantissa wire. It appears as
      // man_delay(0, 2): the clock field was left at 0.
      QCOMPARE(e->current_link()->man->logic_delay, 2.0);

      // close: b is not specified yet, so it is shown instead.
      QTest::mouseClick(e->button("close"), Qt::LeftButton);
      QVERIFY(e->isVisible());
      QCOMPARE(e->name_label()->text(), QString("b"));
      type(e->field("man", "max"), "5");
      QTest::mouseClick(e->button("close"), Qt::LeftButton);
      QVERIFY(!e->isVisible());
      drove = true;
    });
    // Seed 1 matches options.seed below, so the two checks draw the same cases and their CSVs can
    // be compared.
    w.workbench().checker_seed = 1;
    w.compile_command();
    QVERIFY(drove);
    // The ranges chosen are written into the source as the lines the declared design
    // below has, so the next compile finds them.
    const QString source = w.source_editor()->toPlainText();
    QVERIFY2(source.endsWith("#inport a man(-4, 3, 0) exp(0, 2, -1) of man_delay(0, 2)\n"
                             "#inport b man(0, 5, 0)\n"),
             qPrintable(source));
    // Writing the "#inport" lines changed the editor text, so the source counts as modified.
    QVERIFY(w.source_modified());
    QVERIFY2(w.button("timing")->isEnabled(), w.workbench().log_text.c_str());
    w.timing_command();
    w.check_command();
    QVERIFY(w.grid()->rowCount() > 0);
    // The check writes its CSV next to the source, as free.csv.
    const QString csv = vlm::ui::test::read_file(dir_.filePath("free.csv"));

    // The same design with its inputs written in the source: same Verilog, same CSV, and
    // that CSV agrees with Icarus running the Verilog.
    const QString declared = dir_.filePath("declared.tessel");
    vlm::ui::test::write_file(declared, "#entry f\r\n"
                                        "#nonstop\r\n"
                                        "#inport a man(-4, 3, 0) exp(0, 2, -1) of "
                                        "man_delay(0, 2)\r\n"
                                        "#inport b man(0, 5, 0)\r\n"
                                        "f.(s, d)(a, b)\r\n"
                                        "  s = a + b\r\n"
                                        "  d = a - b\r\n");
    vlm::test::CrossCheckOptions options;
    options.timing = true;
    options.seed = 1;
    vlm::test::CrossCheckResult r = vlm::test::cross_check(declared.toStdString(), options);
    QVERIFY2(r.failure.empty(), r.failure.c_str());
    QVERIFY(r.mismatches.empty());
    QVERIFY(r.comparisons > 0);
    // Equal Verilog and CSV show that the inputs set in the editor compile the same as the inputs
    // written in the source.
    QCOMPARE(QString::fromStdString(w.workbench().vlog_text), QString::fromStdString(r.verilog));
    QCOMPARE(csv, QString::fromStdString(r.csv));
  }

  // An input never set is marked, the note says what a close assumes, and the close asks
  // before compiling it as the constant 0; without "write #inport lines" the source stays.
  void entry_editor_says_what_a_close_assumes() {
    // a has no "#inport" line, so the compile opens the editor on it. b has one, so it counts as
    // set.
    const QString path = dir_.filePath("unset.tessel");
    vlm::ui::test::write_file(path, "#entry f\r\n"
                                    "#inport b man(0, 3, 0)\r\n"
                                    "f.y(a, b)\r\n"
                                    "  y = a + b\r\n");
    // "No" keeps the editor open so a range can be typed; "Yes" compiles a as 0..0. Either way the
    // compile ends with check enabled.
    for (const Dialogs::Answer answer : {Dialogs::kAnswerNo, Dialogs::kAnswerYes}) {
      ScriptedDialogs d;
      MainWindow w(&d, "");
      d.file_names.push_back(path);
      w.open_command();
      bool drove = false;
      when_open<EntryEditor>([&](EntryEditor* e) {
        QCOMPARE(e->name_label()->text(), QString("a"));
        QVERIFY(!e->is_set(e->current_link()));
        QVERIFY(e->input_list()->item(0)->font().italic());
        QVERIFY(!e->input_list()->item(1)->font().italic()); // b has its "#inport" line
        QCOMPARE(e->note_label()->text(),
                 QString("not set: a. A close compiles each as the constant 0 (man 0..0)."));
        // With the box unticked, nothing is written back, so the source is unchanged after either
        // answer.
        e->write_lines_box()->setChecked(false);
        d.answers.push_back(answer);
        QTest::mouseClick(e->button("close"), Qt::LeftButton);
        QCOMPARE(d.asked.last(), QString("Velmora: EntryEditor: not set: a. Compile each as "
                                         "the constant 0 (man 0..0)?"));
        // Only the "No" answer leaves the editor open.
        QCOMPARE(e->isVisible(), answer == Dialogs::kAnswerNo);
        if (e->isVisible()) {
          // Typing a range sets it: the mark and the note go, and close asks nothing.
          type(e->field("man", "max"), "7");
          QVERIFY(e->note_label()->text().isEmpty());
          QVERIFY(!e->input_list()->item(0)->font().italic());
          const int asked = static_cast<int>(d.asked.size());
          QTest::mouseClick(e->button("close"), Qt::LeftButton);
          QCOMPARE(static_cast<int>(d.asked.size()), asked);
          QVERIFY(!e->isVisible());
        }
        drove = true;
      });
      w.compile_command();
      QVERIFY(drove);
      QVERIFY(w.button("check")->isEnabled());
      QVERIFY(!w.source_modified());
      QVERIFY(!w.source_editor()->toPlainText().contains("#inport a"));
    }
  }

  // Loads "of(1)" and a bare "uf" into the flag choices, with the nan box shown only when the
  // environment has nan wires. Unticking uf must drop that wire from the compiled design.
  void entry_editor_normalises_flags_and_hides_nan() {
    const QString path = dir_.filePath("flags.tessel");
    vlm::ui::test::write_file(path, "#entry g\r\n"
                                    "#inport x man(0, 7, 0) of(1) uf\r\n"
                                    "g.y(x)\r\n"
                                    "  y = -x\r\n");
    for (bool nan_wire : {true, false}) {
      ScriptedDialogs d;
      MainWindow w(&d, "");
      w.workbench().eiviron.nan_wire = nan_wire;
      d.file_names.push_back(path);
      w.open_command();
      bool drove = false;
      when_open<EntryEditor>([&](EntryEditor* e) {
        // isVisibleTo tests visibility relative to the editor, which holds whether or not the
        // editor itself is shown.
        QCOMPARE(e->box("nan")->isVisibleTo(e), nan_wire);
        QVERIFY(e->box("of")->isChecked());
        QVERIFY(e->flag_choice("of", "1")->isChecked());
        QVERIFY(e->flag_choice("uf", "var")->isChecked());
        // Unticking uf removes the wire.
        e->box("uf")->click();
        // Unticking removes the flag wire from the link rather than only hiding it.
        QVERIFY(e->current_link()->uf == nullptr);
        QTest::mouseClick(e->button("close"), Qt::LeftButton);
        drove = true;
      });
      w.compile_command();
      QVERIFY(drove);
      const QString v = QString::fromStdString(w.workbench().vlog_text);
      QVERIFY(!v.contains("x_uf"));
      QVERIFY(v.contains("y_uf")); // the constant-1 overflow of x becomes y's underflow
    }
  }

  // A sweep set in the check editor, opened from the entry editor, decides the cases that the
  // later check runs.
  void check_editor_sweep_reaches_the_check() {
    const QString path = dir_.filePath("sweep.tessel");
    vlm::ui::test::write_file(path, "#entry h\r\n"
                                    "#inport x man(0, 15, 0)\r\n"
                                    "h.y(x)\r\n"
                                    "  y = x + 1\r\n");
    ScriptedDialogs d;
    MainWindow w(&d, "");
    d.file_names.push_back(path);
    w.open_command();
    bool drove = false;
    when_open<EntryEditor>([&](EntryEditor* e) {
      // Registered inside the entry editor's drive, before clicking "check", because that click
      // opens the check editor modally and blocks this drive until it closes.
      when_open<CheckEditor>([&](CheckEditor* c) {
        // 16 cases for the full range 0..15 of x.
        QCOMPARE(c->case_field("this")->text(), QString("16"));
        // The full box starts ticked, so this click unticks it and from, to and step apply.
        c->full_box("man")->click();
        type(c->field("man", "from"), "2");
        type(c->field("man", "to"), "6");
        type(c->field("man", "step"), "2");
        QTest::mouseClick(c->button("set"), Qt::LeftButton);
        QVERIFY(!c->isVisible());
      });
      QTest::mouseClick(e->button("check"), Qt::LeftButton);
      QTest::mouseClick(e->button("close"), Qt::LeftButton);
      drove = true;
    });
    w.compile_command();
    QVERIFY(drove);
    w.check_command();
    // From 2 to 6 in steps of 2 gives x = 2, 4, 6, and y = x + 1 gives 3, 5, 7 in the second
    // column.
    QCOMPARE(w.grid()->rowCount(), 3);
    for (int row = 0; row < 3; ++row) {
      QCOMPARE(w.grid()->item(row, 0)->text().trimmed(), QString::number(2 + 2 * row));
      QCOMPARE(w.grid()->item(row, 1)->text().trimmed(), QString::number(3 + 2 * row));
    }
  }

  void check_editor_counts_and_corrects() {
    Arena arena;
    Eiviron env;
    Link* x = make_link(arena, "x", 0, 255);
    Link* z = make_link(arena, "z", 0, 999);
    Link* y = make_link(arena, "y", 0, 999);
    {
      // 256 cases: every value of x in 0..255.
      CheckEditor c(x, {x}, env);
      QCOMPARE(c.windowTitle(), QString("CheckEditor"));
      QCOMPARE(c.field("man", "min")->text(), QString("0"));
      QCOMPARE(c.field("man", "max")->text(), QString("255"));
      QCOMPARE(c.field("man", "from")->text(), QString("0"));
      QCOMPARE(c.field("man", "to")->text(), QString("255"));
      QCOMPARE(c.field("man", "step")->text(), QString("1"));
      QVERIFY(c.full_box("man")->isChecked());
      QVERIFY(c.group("exp")->isHidden());
      QCOMPARE(c.case_field("this")->text(), QString("256"));
      QCOMPARE(c.case_field("limit")->text(), QString("512"));

      // 300, -5, 0: corrected to 255, 0, 1, then exchanged; the window stays open.
      c.show();
      c.full_box("man")->click();
      type(c.field("man", "from"), "300");
      type(c.field("man", "to"), "-5");
      type(c.field("man", "step"), "0");
      // The first set only corrects the bad fields and keeps the window open. The second set, on
      // the corrected values, accepts.
      QTest::mouseClick(c.button("set"), Qt::LeftButton);
      QVERIFY(c.isVisible());
      QCOMPARE(c.field("man", "from")->text(), QString("0"));
      QCOMPARE(c.field("man", "to")->text(), QString("255"));
      QCOMPARE(c.field("man", "step")->text(), QString("1"));
      QTest::mouseClick(c.button("set"), Qt::LeftButton);
      QCOMPARE(c.result(), int(QDialog::Accepted));
      // Accepting the full range 0..255 with step 1 leaves no check condition on the link.
      QVERIFY(!x->man->check_cond_set);
    }
    {
      CheckEditor c(x, {x}, env);
      c.full_box("man")->click();
      type(c.field("man", "from"), "10");
      type(c.field("man", "to"), "20");
      type(c.field("man", "step"), "5");
      // calc stores the sweep in the link: 10, 15, 20 is 3 cases.
      QTest::mouseClick(c.button("calc"), Qt::LeftButton);
      QCOMPARE(c.case_field("this")->text(), QString("3"));
      QCOMPARE(c.case_field("cover")->text(), QString("100%"));
      QVERIFY(x->man->check_cond_set);
      QCOMPARE(x->man->step, int64_t{5});
    }
    {
      CheckEditor c(z, {z, y}, env);
      // Two links of 0..999 each give 1000 × 1000 = 1000000 cases in total.
      QCOMPARE(c.case_field("total")->text(), QString("1000000"));
      QCOMPARE(c.case_field("cover")->text(), QString("0%"));
    }
  }

  void delay_editor_stores_per_wire() {
    Arena arena;
    Eiviron env;
    Link* plain = make_link(arena, "p", 0, 7);
    {
      DelayEditor e(plain, env);
      QCOMPARE(e.windowTitle(), QString("Velmora: DelayEditor"));
      QVERIFY(e.radio("man")->isEnabled());
      // The link has only its mantissa wire, so every other radio is disabled.
      for (const char* r : {"exp", "of", "uf", "nan"})
        QVERIFY(!e.radio(r)->isEnabled());
      // Letters as the logic delay store 0.
      type(e.clock_field(), "3");
      type(e.logic_field(), "abc");
      QTest::mouseClick(e.button("set"), Qt::LeftButton);
      QCOMPARE(plain->man->clock_delay, 3);
      QCOMPARE(plain->man->logic_delay, 0.0);
    }
    Link* wide = make_link(arena, "w", 0, 7);
    wide->exp = arena.make<Wire>("w_exp", true, nullptr);
    wide->nan = arena.make<Wire>("w_nan", true, nullptr);
    {
      DelayEditor e(wide, env);
      e.show();
      type(e.clock_field(), "2");
      type(e.logic_field(), "0.5");
      // Switching the radio leaves the man values typed above in the link and shows exp's own
      // values, with clock 0. Cancel does not undo what the switch stored.
      QTest::mouseClick(e.radio("exp"), Qt::LeftButton);
      QCOMPARE(e.group()->title(), QString("exp"));
      QCOMPARE(e.clock_field()->text(), QString("0"));
      QTest::mouseClick(e.button("cancel"), Qt::LeftButton);
      QCOMPARE(wide->man->clock_delay, 2);
      QCOMPARE(wide->man->logic_delay, 0.5);
    }
    // With nan wires off in the environment, the nan radio is hidden even though the link has a
    // nan wire.
    env.nan_wire = false;
    DelayEditor e(wide, env);
    QVERIFY(!e.radio("nan")->isVisibleTo(&e));
  }
};

// QTEST_MAIN makes the QApplication that the dialogs need and runs each private slot. The moc
// include is needed because Q_OBJECT is declared in this .cpp file.
QTEST_MAIN(EditorsTest)
#include "editors_test.moc"
