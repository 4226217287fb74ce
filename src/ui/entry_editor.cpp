/*
 * Three dialogs that describe the inputs of the compiled entry procedure. EntryEditor lists the
 * entry's input links (commons_.inports) and fills its fields from the selected link in show_link.
 * It writes them back through store whenever another input is selected, check is pressed or the
 * dialog closes, and set_links_ records which inputs the user has set so the unset ones are marked
 * and warned about. CheckEditor edits the test range of each wire of one link and estimates the
 * test cases of all links; DelayEditor edits each wire's clock and logic delay. All three change
 * Link and Wire objects in place.
 */
#include "ui/entry_editor.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "front/compile_commons.h"
#include "front/proc.h"
#include "graph/link.h"
#include "netlist/wire.h"
#include "ui/fonts.h"
#include "ui/help_windows.h"
#include "workbench/arena.h"
#include "workbench/eiviron.h"
#include "workbench/number_text.h"

namespace vlm::ui {

namespace {

// Indexed by the same number that is cast to Flag, so their order must follow that enum; kChoices
// holds the captions of the three radio buttons, whose index store reads back.
const char* const kFlagNames[] = {"of", "uf", "nan"};
const char* const kFlagSuffixes[] = {"_of", "_uf", "_nan"};
const char* const kChoices[] = {"0", "1", "var"};

// A field of the editors: a decimal integer, 0 when the text is not one.
int32_t field_int32(const QLineEdit* e) {
  // Text that does not parse becomes 0 without a message, so a mistyped bound is stored as 0.
  return parse_int32(e->text().toStdString()).value_or(0);
}
int64_t field_int64(const QLineEdit* e) {
  return parse_int64(e->text().toStdString()).value_or(0);
}
double field_double(const QLineEdit* e) {
  return parse_decimal(e->text().toStdString()).value_or(0.0);
}

QString number(int64_t v) {
  return QString::number(static_cast<qlonglong>(v));
}

// The test range of a wire narrowed to its value range.
void narrow_test_range(Wire* w) {
  // A wire with minimum 0 and maximum 15 and test range -4..20 ends with 0..15; a range already
  // inside is left alone.
  if (w->from < w->minimum)
    w->from = w->minimum;
  if (w->to > w->maximum)
    w->to = w->maximum;
}

} // namespace

// ============================== EntryEditor ==============================

EntryEditor::EntryEditor(Proc* root, CompileCommons& commons, Eiviron& eiviron, IndentedList&,
                         Dialogs* dialogs, QWidget* parent)
    : QDialog(parent), root_(root), commons_(commons), eiviron_(eiviron), dialogs_(dialogs) {
  setWindowTitle("Velmora: EntryEditor");
  setModal(true);
  setFont(fixed_font(10));
  auto* layout = new QHBoxLayout(this);

  auto* left = new QVBoxLayout;
  entries_ = new QComboBox;
  entries_->setPlaceholderText("select top func");
  left->addWidget(entries_);
  inputs_ = new QListWidget;
  left->addWidget(inputs_);
  layout->addLayout(left);

  auto* right = new QVBoxLayout;
  name_ = new QLabel("link name");
  right->addWidget(name_);
  with_error_ = new QCheckBox("w/err");
  right->addWidget(with_error_);
  auto* bits_row = new QHBoxLayout;
  bits_label_ = new QLabel("guaranteed bits");
  bits_ = new QSpinBox;
  // 0..63 here; show_bits raises the low end to the mantissa's width once a link is shown.
  bits_->setRange(0, 63);
  bits_row->addWidget(bits_label_);
  bits_row->addWidget(bits_);
  right->addLayout(bits_row);
  error_ratio_ = new QLineEdit("1.0", this); // kept for the link's error ratio, never shown
  error_ratio_->hide();

  // Builds one range's check box and bias/min/max form; man and exp differ only in that man's box
  // is fixed on.
  auto range = [&](RangeControls& c, const char* name) {
    c.box = new QCheckBox(name);
    c.group = new QGroupBox;
    auto* form = new QFormLayout(c.group);
    c.bias = new QLineEdit;
    c.min = new QLineEdit;
    c.max = new QLineEdit;
    form->addRow("bias", c.bias);
    form->addRow("min", c.min);
    form->addRow("max", c.max);
    right->addWidget(c.box);
    right->addWidget(c.group);
  };
  range(man_, "man");
  // Every link has a mantissa wire, so its box stays checked and cannot be cleared.
  man_.box->setChecked(true);
  man_.box->setEnabled(false);
  range(exp_, "exp");
  // The exponent fields appear only when the shown link has an exponent wire or the user checks
  // exp.
  exp_.group->hide();

  auto* flag_row = new QHBoxLayout;
  for (int f = 0; f < kFlagCount; ++f) {
    FlagControls& c = flags_[static_cast<size_t>(f)];
    auto* column = new QVBoxLayout;
    c.box = new QCheckBox(kFlagNames[f]);
    c.group = new QGroupBox;
    auto* choices = new QHBoxLayout(c.group);
    for (size_t i = 0; i < 3; ++i) {
      c.choices[i] = new QRadioButton(kChoices[i]);
      choices->addWidget(c.choices[i]);
    }
    // A flag's three choices stay hidden until the flag is checked.
    c.group->hide();
    column->addWidget(c.box);
    column->addWidget(c.group);
    flag_row->addLayout(column);
    // clicked fires only for user clicks, not for setChecked in show_link, so filling the fields
    // never creates or drops flag wires.
    connect(c.box, &QCheckBox::clicked, this,
            [this, f](bool on) { flag_toggled(static_cast<Flag>(f), on); });
  }
  right->addLayout(flag_row);
  // Without a separate not-a-number wire a link's not-a-number is its two overflow
  // flags together: the box is not offered.
  flags_[kNan].box->setVisible(eiviron_.nan_wire);

  note_ = new QLabel;
  note_->setWordWrap(true);
  note_->setStyleSheet("color: #b01e1e");
  right->addWidget(note_);
  write_lines_ = new QCheckBox("write #inport lines into the source");
  write_lines_->setChecked(true);
  write_lines_->setToolTip("adds an \"#inport\" line for each input the source gives none "
                           "(and \"#entry\" when the entry was chosen here), so that the next "
                           "compile finds the ranges");
  right->addWidget(write_lines_);

  auto* buttons = new QHBoxLayout;
  delay_ = new QPushButton("delay");
  check_ = new QPushButton("check");
  close_ = new QPushButton("close");
  for (QPushButton* b : {delay_, check_, close_})
    buttons->addWidget(b);
  right->addLayout(buttons);
  layout->addLayout(right);

  connect(delay_, &QPushButton::clicked, this, [this] { delay_command(); });
  connect(check_, &QPushButton::clicked, this, [this] { check_command(); });
  connect(close_, &QPushButton::clicked, this, [this] { close_command(); });
  connect(exp_.box, &QCheckBox::clicked, this, [this](bool on) { exp_toggled(on); });
  connect(with_error_, &QCheckBox::clicked, this, [this](bool) { show_bits(); });
  // A certain link takes the new bit count at once; show_bits blocks this signal while it sets the
  // value.
  connect(bits_, &QSpinBox::valueChanged, this, [this](int v) {
    if (link_ && !with_error_->isChecked())
      link_->set_guaranteed_bits(v);
  });
  connect(inputs_, &QListWidget::currentRowChanged, this, [this](int row) { select_input(row); });
  // Any change the user makes to the shown link sets it.
  for (RangeControls* c : {&man_, &exp_})
    for (QLineEdit* e : {c->bias, c->min, c->max})
      connect(e, &QLineEdit::textEdited, this, [this] { touched(); });
  connect(exp_.box, &QCheckBox::clicked, this, [this] { touched(); });
  connect(with_error_, &QCheckBox::clicked, this, [this] { touched(); });
  connect(bits_, &QSpinBox::valueChanged, this, [this] { touched(); });
  for (FlagControls& c : flags_) {
    connect(c.box, &QCheckBox::clicked, this, [this] { touched(); });
    for (QRadioButton* r : c.choices)
      connect(r, &QRadioButton::clicked, this, [this] { touched(); });
  }
  // activated fires only for the user's choice, so setCurrentText below does not re-run
  // choose_entry.
  connect(entries_, &QComboBox::activated, this,
          [this](int i) { choose_entry(entries_->itemText(i)); });

  // Inputs the source already names are remembered by name so source_lines writes no second
  // "#inport" line for them.
  for (const Link* l : commons_.inlinks)
    if (l)
      given_inputs_.insert(l->name());
  // The entry as the source gave it; source_lines writes "#entry" only when the user picked
  // another.
  source_entry_ = commons_.entry;
  // Inputs that an "#inport" line specified are set already.
  for (const Link* l : commons_.inports)
    if (l && l->specified)
      set_links_.insert(l);

  // Statements outside procedures make the root the entry: nothing to choose.
  const bool root_is_entry = root_ && !root_->alloc_procs.empty();
  // Each child procedure of the root is offered as an entry.
  if (root_ && !root_is_entry)
    for (const Proc* child : root_->children)
      if (child)
        entries_->addItem(QString::fromStdString(child->name));
  // When the entry is known already its inputs are listed at once; otherwise the list stays empty
  // until one is chosen.
  if (commons_.proc_entry) {
    if (!root_is_entry)
      entries_->setCurrentText(QString::fromStdString(commons_.proc_entry->name));
    list_inputs();
  }
}

// Controls are looked up by caption; any other text gives nullptr, as in the lookups that follow.
QCheckBox* EntryEditor::box(const QString& text) const {
  if (text == "w/err")
    return with_error_;
  if (text == "man")
    return man_.box;
  if (text == "exp")
    return exp_.box;
  for (int f = 0; f < kFlagCount; ++f)
    if (text == kFlagNames[f])
      return flags_[static_cast<size_t>(f)].box;
  return nullptr;
}

QLineEdit* EntryEditor::field(const QString& group, const QString& label) const {
  // Any group name other than "exp" selects the mantissa fields.
  const RangeControls& c = group == "exp" ? exp_ : man_;
  if (label == "bias")
    return c.bias;
  if (label == "min")
    return c.min;
  return label == "max" ? c.max : nullptr;
}

QRadioButton* EntryEditor::flag_choice(const QString& flag, const QString& choice) const {
  for (int f = 0; f < kFlagCount; ++f)
    if (flag == kFlagNames[f])
      for (size_t i = 0; i < 3; ++i)
        if (choice == kChoices[i])
          return flags_[static_cast<size_t>(f)].choices[i];
  return nullptr;
}

QGroupBox* EntryEditor::group(const QString& name) const {
  if (name == "man")
    return man_.group;
  if (name == "exp")
    return exp_.group;
  for (int f = 0; f < kFlagCount; ++f)
    if (name == kFlagNames[f])
      return flags_[static_cast<size_t>(f)].group;
  return nullptr;
}

QPushButton* EntryEditor::button(const QString& caption) const {
  for (QPushButton* b : {delay_, check_, close_})
    if (b->text() == caption)
      return b;
  return nullptr;
}

void EntryEditor::choose_entry(const QString& name) {
  // Without a root there are no procedures to search.
  if (!root_)
    return;
  commons_.entry = name.toStdString();
  commons_.proc_entry = root_->search(commons_.entry);
  // The new entry's inputs are read back from commons_.inports after set_inports; those already
  // specified count as set.
  commons_.set_inports(commons_.proc_entry);
  for (const Link* l : commons_.inports)
    if (l && l->specified)
      set_links_.insert(l);
  // The shown link belongs to the previous entry, so it is forgotten without being stored.
  link_ = nullptr;
  selected_ = -1;
  list_inputs();
}

void EntryEditor::list_inputs() {
  // selecting_ makes select_input ignore the row changes that clearing and refilling the list
  // emit.
  selecting_ = true;
  inputs_->clear();
  for (const Link* l : commons_.inports)
    inputs_->addItem(QString::fromStdString(l ? l->name() : std::string()));
  selecting_ = false;
  // link_ is cleared so select_input(0) shows the first input without storing the fields into a
  // link from the earlier list.
  link_ = nullptr;
  selected_ = -1;
  if (!commons_.inports.empty())
    select_input(0);
  update_marks();
}

bool EntryEditor::is_set(const Link* link) const {
  return set_links_.count(link) != 0;
}

void EntryEditor::touched() {
  // Only the first change to a link matters, moving it into set_links_; changes made while
  // show_link fills the fields, or with no link shown, are ignored.
  if (showing_ || !link_ || is_set(link_))
    return;
  set_links_.insert(link_);
  update_marks();
}

void EntryEditor::update_marks() {
  QStringList unset;
  // Walks only the rows present both in the list and in commons_.inports.
  for (size_t i = 0; i < commons_.inports.size() && i < size_t(inputs_->count()); ++i) {
    const Link* l = commons_.inports[i];
    QListWidgetItem* item = inputs_->item(static_cast<int>(i));
    const bool set = is_set(l);
    QFont f = item->font();
    f.setItalic(!set);
    item->setFont(f);
    item->setForeground(set ? palette().text().color() : QColor(176, 30, 30));
    item->setToolTip(set ? QString() : "not set: a close compiles it as the constant 0 (man 0..0)");
    if (!set)
      unset << item->text();
  }
  // The note lists every unset input, as in "not set: a, b. ..."; it is cleared once all are set.
  note_->setText(unset.isEmpty() ? QString()
                                 : "not set: " + unset.join(", ") +
                                       ". A close compiles each as the constant 0 (man 0..0).");
}

namespace {

// A flag with maximum 0 is a constant written with its value, e.g. " of(1)" for bias 1; a variable
// flag is written as its bare name; a missing wire adds nothing.
QString flag_text(const char* name, const Wire* w) {
  if (!w)
    return QString();
  if (w->maximum != 0)
    return QString(" ") + name;
  return QString(" ") + name + (w->bias != 0 ? "(1)" : "(0)");
}

// Writes minimum, maximum and bias in that order: min -8, max 7, bias 0 gives " man(-8, 7, 0)".
QString range_text(const char* name, const Wire* w) {
  if (!w)
    return QString();
  return QString(" %1(%2, %3, %4)")
      .arg(name, number(w->minimum), number(w->maximum), number(w->bias));
}

// Omitted when both delays are zero; the logic delay is rounded, so clock 2 and logic 3.6 give "
// man_delay(2, 4)".
QString delay_text(const char* name, const Wire* w) {
  if (!w || (w->clock_delay == 0 && w->logic_delay == 0.0))
    return QString();
  return QString(" %1_delay(%2, %3)")
      .arg(name)
      .arg(w->clock_delay)
      .arg(static_cast<qlonglong>(std::llround(w->logic_delay)));
}

// The "#inport" line that gives a link its properties.
QString inport_line(const Link* l, bool nan_wire) {
  // The result looks like "#inport a e man(0, 255, 0) of": " e" for a link that is not certain,
  // then ranges, flags, and each wire's delays last.
  QString line = "#inport " + QString::fromStdString(l->name());
  if (!l->certain())
    line += " e";
  line += range_text("man", l->man) + range_text("exp", l->exp) + flag_text("of", l->of) +
          flag_text("uf", l->uf);
  // The nan flag is written only when the environment has a separate not-a-number wire, matching
  // the box the editor offers.
  if (nan_wire)
    line += flag_text("nan", l->nan);
  const char* names[] = {"man", "exp", "of", "uf", "nan"};
  const Wire* wires[] = {l->man, l->exp, l->of, l->uf, nan_wire ? l->nan : nullptr};
  for (size_t i = 0; i < std::size(names); ++i)
    line += delay_text(names[i], wires[i]);
  return line;
}

} // namespace

QStringList EntryEditor::source_lines() const {
  QStringList lines;
  // With the box unchecked nothing is written into the source.
  if (!write_lines_->isChecked())
    return lines;
  const bool root_is_entry = root_ && !root_->alloc_procs.empty();
  // "#entry" is written only when the entry was chosen here and differs from the source's; a root
  // that is itself the entry never gets one.
  if (!root_is_entry && commons_.proc_entry && commons_.entry != source_entry_)
    lines << "#entry " + QString::fromStdString(commons_.entry);
  for (const Link* l : commons_.inports)
    if (l && l->specified && l->man && !given_inputs_.count(l->name()))
      lines << inport_line(l, eiviron_.nan_wire);
  return lines;
}

void EntryEditor::select_input(int row) {
  // selecting_ stops setCurrentRow below from feeding currentRowChanged back into this method;
  // rows outside the inputs are ignored.
  if (selecting_ || row < 0 || row >= static_cast<int>(commons_.inports.size()))
    return;
  // Re-selecting the shown row does nothing, so its fields are not stored again.
  if (row == selected_ && link_)
    return;
  selecting_ = true;
  // The shown link is stored fully before another is shown; a refused store keeps the selection on
  // it.
  if (link_ && !store(false)) {
    // The fields shown cannot be stored: stay on them.
    inputs_->setCurrentRow(selected_);
    selecting_ = false;
    return;
  }
  selected_ = row;
  inputs_->setCurrentRow(row);
  show_link(commons_.inports[static_cast<size_t>(row)]);
  selecting_ = false;
}

Wire*& EntryEditor::flag_wire(Flag f) const {
  // Returns a reference to the link's pointer so callers can create or drop the flag wire in
  // place; link_ must not be null, and any Flag other than kOf and kUf maps to nan.
  switch (f) {
  case kOf:
    return link_->of;
  case kUf:
    return link_->uf;
  default:
    return link_->nan;
  }
}

Wire* EntryEditor::make_wire(const char* suffix) {
  // New wires live in the link's arena and take the mantissa's module, so link_->man must exist;
  // "a" with "_exp" gives the name "a_exp".
  Arena& arena = *link_->arena;
  return arena.make<Wire>(link_->name() + suffix, true, link_->man->module);
}

void EntryEditor::show_link(Link* link) {
  link_ = link;
  // A link without a mantissa wire leaves the fields as they were.
  if (!link_ || !link_->man)
    return;
  showing_ = true;
  // An input not yet specified starts as a certain constant 0: man 0..0, bias 0, no exponent, no
  // flags. It then counts as specified, but not as set until the user touches it.
  if (!link_->specified) {
    link_->set_certain(true);
    link_->man->set_prop(0, 0, 0);
    link_->exp = nullptr;
    link_->of = nullptr;
    link_->uf = nullptr;
    link_->specified = true;
  }
  name_->setText(QString::fromStdString(link_->name()));
  with_error_->setChecked(!link_->certain());
  show_bits();
  man_.bias->setText(number(link_->man->bias));
  man_.min->setText(number(link_->man->minimum));
  man_.max->setText(number(link_->man->maximum));
  exp_.box->setChecked(link_->exp != nullptr);
  exp_.group->setVisible(link_->exp != nullptr);
  if (link_->exp) {
    exp_.bias->setText(number(link_->exp->bias));
    exp_.min->setText(number(link_->exp->minimum));
    exp_.max->setText(number(link_->exp->maximum));
  }
  for (int f = 0; f < kFlagCount; ++f) {
    FlagControls& c = flags_[static_cast<size_t>(f)];
    Wire* w = flag_wire(static_cast<Flag>(f));
    c.box->setChecked(w != nullptr);
    c.group->setVisible(w != nullptr);
    if (!w)
      continue;
    // A flag is the constant 0, the constant 1 or a variable one-bit wire.
    size_t choice = 0;
    // The flag wire is normalised while shown: nonzero maximum means variable (0..1), else nonzero
    // bias means constant 1, else constant 0; e.g. max 0, bias 5 becomes bias 1 and selects "1".
    if (w->maximum != 0) {
      w->set_prop(0, 1, 0);
      choice = 2;
    } else if (w->bias != 0) {
      w->set_prop(0, 0, 1);
      choice = 1;
    } else {
      w->set_prop(0, 0, 0);
    }
    c.choices[choice]->setChecked(true);
  }
  showing_ = false;
}

void EntryEditor::show_bits() {
  // The bit count applies only to a certain link; with w/err checked its controls hide and nothing
  // else changes.
  const bool certain = !with_error_->isChecked();
  bits_label_->setVisible(certain);
  bits_->setVisible(certain);
  if (!certain || !link_ || !link_->man)
    return;
  // The lower bound is the mantissa's swidth clamped to 0..63: for swidth 12 and a stored count of
  // 5, the link's count becomes 12 and the spin box range 12..63.
  const int low = std::min(std::max(link_->man->swidth(), 0), 63);
  int bits = std::clamp(link_->guaranteed_bits(), low, 63);
  link_->set_guaranteed_bits(bits);
  // Signals are blocked so adjusting the range and value is not taken as a user edit, which would
  // mark the link as set.
  bits_->blockSignals(true);
  bits_->setRange(low, 63);
  bits_->setValue(bits);
  bits_->blockSignals(false);
}

bool EntryEditor::store_range(const RangeControls& c, Wire* wire, const char* what) {
  const int32_t bias = field_int32(c.bias);
  const int32_t min = field_int32(c.min);
  const int32_t max = field_int32(c.max);
  // An inverted range is reported and the wire left unchanged: min 5, max 3 shows the message and
  // returns false.
  if (min > max) {
    dialogs_->message(this,
                      QString("%1 of %2: min(%3) is above max(%4); the range is not stored")
                          .arg(what, QString::fromStdString(link_->name()))
                          .arg(min)
                          .arg(max),
                      "Velmora: EntryEditor", Dialogs::kOk);
    return false;
  }
  wire->set_prop(min, max, bias);
  return true;
}

bool EntryEditor::store(bool short_store) {
  // With nothing shown there is nothing to store, which counts as success.
  if (!link_ || !link_->man)
    return true;
  // A short store, used before checking, only writes ranges and flags; it leaves certainty, test
  // ranges, removal of unchecked wires and the specified flag alone.
  if (!short_store) {
    const bool certain = !with_error_->isChecked();
    link_->set_certain(certain);
    if (certain)
      link_->set_guaranteed_bits(bits_->value());
    else
      link_->set_error_ratio(field_double(error_ratio_));
  }
  // Refuse an inverted range before anything is changed.
  if (field_int32(man_.min) > field_int32(man_.max))
    return store_range(man_, link_->man, "man");
  if (exp_.box->isChecked() && field_int32(exp_.min) > field_int32(exp_.max))
    return store_range(exp_, link_->exp, "exp");

  store_range(man_, link_->man, "man");
  if (!short_store)
    narrow_test_range(link_->man);
  if (exp_.box->isChecked()) {
    // Checking exp creates the exponent wire when the link has none, and marks it certain.
    if (!link_->exp)
      link_->exp = make_wire("_exp");
    link_->exp->certain = true;
    store_range(exp_, link_->exp, "exp");
    if (!short_store)
      narrow_test_range(link_->exp);
  } else if (!short_store) {
    // A full store drops the exponent when exp is unchecked.
    link_->exp = nullptr;
  }
  for (int f = 0; f < kFlagCount; ++f) {
    const FlagControls& c = flags_[static_cast<size_t>(f)];
    Wire*& w = flag_wire(static_cast<Flag>(f));
    // The nan flag counts only with a separate not-a-number wire; otherwise its wire is kept
    // whatever the hidden box says.
    const bool offered = f != kNan || eiviron_.nan_wire;
    if (!c.box->isChecked() || !offered) {
      if (!short_store && offered)
        w = nullptr;
      continue;
    }
    // Each checked flag is rebuilt from its choice: bias 1 for "1", maximum 1 for "var", all zero
    // for "0".
    if (!w)
      w = make_wire(kFlagSuffixes[f]);
    w->set_prop(0, 0, 0);
    if (c.choices[1]->isChecked())
      w->bias = 1;
    else if (c.choices[2]->isChecked())
      w->maximum = 1;
    if (!short_store)
      narrow_test_range(w);
  }
  // Only a full store marks the link specified.
  if (!short_store)
    link_->specified = true;
  return true;
}

void EntryEditor::exp_toggled(bool on) {
  // Unlike the fields, toggling exp changes the link at once: unchecking drops the exponent wire
  // before any store.
  if (!link_)
    return;
  if (on) {
    if (!link_->exp)
      link_->exp = make_wire("_exp");
    exp_.bias->setText(number(link_->exp->bias));
    exp_.min->setText(number(link_->exp->minimum));
    exp_.max->setText(number(link_->exp->maximum));
  } else {
    link_->exp = nullptr;
  }
  exp_.group->setVisible(on);
}

void EntryEditor::flag_toggled(Flag f, bool on) {
  // A newly checked flag gets a wire and the "var" choice; unchecking drops the wire at once.
  if (!link_)
    return;
  FlagControls& c = flags_[static_cast<size_t>(f)];
  Wire*& w = flag_wire(f);
  if (on) {
    if (!w) {
      w = make_wire(kFlagSuffixes[f]);
      w->set_prop(true, 0, 1, 0);
    }
    c.choices[2]->setChecked(true);
  } else {
    w = nullptr;
  }
  c.group->setVisible(on);
}

void EntryEditor::delay_command() {
  if (!link_)
    return;
  // The delay editor is a separate window deleted on close; it edits the shown link's wires
  // directly and does not block this dialog.
  auto* editor = new DelayEditor(link_, eiviron_, this);
  editor->setAttribute(Qt::WA_DeleteOnClose);
  editor->setWindowFlag(Qt::Window);
  editor->adjustSize();
  show_over(editor, this);
}

void EntryEditor::check_command() {
  // A short store first puts the shown ranges and flags into the link, so the check editor sees
  // the fields as they are now.
  if (!link_ || !store(true))
    return;
  CheckEditor editor(link_, commons_.inports, eiviron_, this);
  editor.exec();
}

void EntryEditor::close_command() {
  // A refused store keeps the dialog open on the shown input.
  if (selected_ >= 0 && !store(false))
    return;
  // An input never shown is still unspecified: selecting it shows its default and marks it
  // specified, and the dialog stays open. With three inputs and only the first shown, closes
  // select the second, then the third, then go on.
  for (size_t i = 0; i < commons_.inports.size(); ++i) {
    const Link* l = commons_.inports[i];
    if (l && !l->specified) {
      select_input(static_cast<int>(i));
      return;
    }
  }
  // Inputs the user never set would compile as the constant 0: say so and let the user
  // go back to them.
  QStringList unset;
  int first_unset = -1;
  for (size_t i = 0; i < commons_.inports.size(); ++i) {
    const Link* l = commons_.inports[i];
    if (l && !is_set(l)) {
      unset << QString::fromStdString(l->name());
      if (first_unset < 0)
        first_unset = static_cast<int>(i);
    }
  }
  // Without a dialogs object unset inputs are accepted without asking; any answer but yes returns
  // to the first unset input.
  if (!unset.isEmpty() && dialogs_ &&
      dialogs_->message(
          this, "not set: " + unset.join(", ") + ". Compile each as the constant 0 (man 0..0)?",
          "Velmora: EntryEditor", Dialogs::kYesNo) != Dialogs::kAnswerYes) {
    select_input(first_unset);
    return;
  }
  accept();
}

// ============================== CheckEditor ==============================

namespace {
// The order man, exp, of, uf, nan is shared by kWireNames, link_wire and both editors' wire
// tables; link_wire's i must be below 5.
const char* const kWireNames[] = {"man", "exp", "of", "uf", "nan"};
Wire* link_wire(const Link* l, size_t i) {
  Wire* const wires[] = {l->man, l->exp, l->of, l->uf, l->nan};
  return wires[i];
}
} // namespace

CheckEditor::CheckEditor(Link* link, const std::vector<Link*>& all_links, Eiviron& eiviron,
                         QWidget* parent)
    : QDialog(parent), link_(link), all_links_(all_links), eiviron_(eiviron) {
  setWindowTitle("CheckEditor");
  setModal(true);
  setFont(fixed_font(10));
  auto* layout = new QVBoxLayout(this);
  auto* name = new QLabel(link_ ? QString::fromStdString(link_->name()) : QString("name"));
  layout->addWidget(name);
  auto* groups = new QHBoxLayout;
  for (size_t i = 0; i < wires_.size(); ++i) {
    WireControls& c = wires_[i];
    c.wire = link_ ? link_wire(link_, i) : nullptr;
    c.group = new QGroupBox(kWireNames[i]);
    auto* form = new QFormLayout(c.group);
    c.min = new QLineEdit;
    c.max = new QLineEdit;
    c.from = new QLineEdit;
    c.to = new QLineEdit;
    c.step = new QLineEdit;
    // min and max show the wire's value range and cannot be edited; the test range goes into from,
    // to and step.
    c.min->setReadOnly(true);
    c.max->setReadOnly(true);
    form->addRow("min", c.min);
    form->addRow("max", c.max);
    form->addRow("from", c.from);
    form->addRow("to", c.to);
    form->addRow("step", c.step);
    c.full = new QCheckBox("check full");
    form->addRow(c.full);
    connect(c.full, &QCheckBox::toggled, this, [this, i](bool on) { full_toggled(wires_[i], on); });
    groups->addWidget(c.group);
    // man's group shows even without a link; the others only when the link has that wire.
    c.group->setVisible(c.wire != nullptr || i == 0);
    Wire* w = c.wire;
    if (!w)
      continue;
    c.min->setText(number(w->minimum));
    c.max->setText(number(w->maximum));
    // A stored test range equal to the full value range with step 1 counts as no condition, so the
    // box opens as check full.
    if (w->check_cond_set && w->from == w->minimum && w->to == w->maximum && w->step == 1)
      w->check_cond_set = false;
    c.full->setChecked(!w->check_cond_set);
    // Called directly as well, since setChecked emits no toggled when the box already has that
    // state.
    full_toggled(c, !w->check_cond_set);
    if (w->check_cond_set) {
      c.from->setText(number(w->from));
      c.to->setText(number(w->to));
      c.step->setText(number(w->step));
    }
  }
  layout->addLayout(groups);

  auto* cases = new QGroupBox("test cases");
  auto* cases_form = new QFormLayout(cases);
  // Creates the four read-only result fields, storing each pointer through the pair's address.
  for (auto [label, field] : {std::pair{"this", &this_}, std::pair{"total", &total_},
                              std::pair{"limit", &limit_}, std::pair{"cover", &cover_}}) {
    *field = new QLineEdit;
    (*field)->setReadOnly(true);
    cases_form->addRow(label, *field);
  }
  auto* calc = new QPushButton("calc");
  cases_form->addRow(calc);
  layout->addWidget(cases);
  auto* row = new QHBoxLayout;
  auto* set = new QPushButton("set");
  auto* cancel = new QPushButton("cancel");
  row->addWidget(set);
  row->addWidget(cancel);
  layout->addLayout(row);
  // Kept for button()'s lookup by caption.
  buttons_ = {set, cancel, calc};
  connect(calc, &QPushButton::clicked, this, [this] { disp_cases(); });
  connect(set, &QPushButton::clicked, this, [this] { set_command(); });
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  // Counting reads the fields into the wires through read_cases, so the opening values are written
  // at once.
  disp_cases();
}

QLineEdit* CheckEditor::field(const QString& wire, const QString& label) const {
  for (size_t i = 0; i < wires_.size(); ++i) {
    if (wire != kWireNames[i])
      continue;
    const WireControls& c = wires_[i];
    if (label == "min")
      return c.min;
    if (label == "max")
      return c.max;
    if (label == "from")
      return c.from;
    if (label == "to")
      return c.to;
    if (label == "step")
      return c.step;
  }
  return nullptr;
}

QCheckBox* CheckEditor::full_box(const QString& wire) const {
  for (size_t i = 0; i < wires_.size(); ++i)
    if (wire == kWireNames[i])
      return wires_[i].full;
  return nullptr;
}

QGroupBox* CheckEditor::group(const QString& wire) const {
  for (size_t i = 0; i < wires_.size(); ++i)
    if (wire == kWireNames[i])
      return wires_[i].group;
  return nullptr;
}

QLineEdit* CheckEditor::case_field(const QString& label) const {
  if (label == "this")
    return this_;
  if (label == "total")
    return total_;
  if (label == "limit")
    return limit_;
  return label == "cover" ? cover_ : nullptr;
}

QPushButton* CheckEditor::button(const QString& caption) const {
  for (QPushButton* b : buttons_)
    if (b->text() == caption)
      return b;
  return nullptr;
}

void CheckEditor::full_toggled(WireControls& c, bool on) {
  // Check full fills from and to with min and max and step with 1, then locks the three fields;
  // clearing it unlocks them with their text kept.
  if (on) {
    c.from->setText(c.min->text());
    c.to->setText(c.max->text());
    c.step->setText("1");
  }
  for (QLineEdit* e : {c.from, c.to, c.step})
    e->setReadOnly(on);
}

void CheckEditor::read_cases() {
  for (WireControls& c : wires_) {
    Wire* w = c.wire;
    if (!w)
      continue;
    // Writes each wire's test range from the fields as they stand, without set_check's bounds
    // checks; calc goes through here, so the wires keep these values even if the dialog is
    // cancelled.
    w->check_cond_set = !c.full->isChecked();
    if (!w->check_cond_set) {
      w->from = w->minimum;
      w->to = w->maximum;
      w->step = 1;
    } else {
      w->from = field_int64(c.from);
      w->to = field_int64(c.to);
      w->step = field_int64(c.step);
    }
  }
}

int64_t CheckEditor::count_cases(const Wire* w) {
  // A missing wire contributes a factor of 1.
  if (!w)
    return 1;
  const int64_t from = w->check_cond_set ? w->from : w->minimum;
  const int64_t to = w->check_cond_set ? w->to : w->maximum;
  // A step below 1 counts as 1, and an empty range, with to below from, as one case.
  const int64_t step = w->check_cond_set ? std::max<int64_t>(w->step, 1) : 1;
  if (to < from)
    return 1;
  // The span of two 64-bit values may leave the 64-bit range: count in unsigned.
  const uint64_t span = static_cast<uint64_t>(to) - static_cast<uint64_t>(from);
  // From 0 to 10 with step 3 gives span 10, 10/3 = 3, plus 1 = 4 cases (0, 3, 6, 9). The full
  // 64-bit range with step 1 wraps n to 0, which becomes INT64_MAX.
  const uint64_t n = span / static_cast<uint64_t>(step) + 1;
  return n == 0 || n > static_cast<uint64_t>(INT64_MAX) ? INT64_MAX : static_cast<int64_t>(n);
}

void CheckEditor::disp_cases() {
  read_cases();
  // Counts are multiplied as doubles, so products past the 64-bit range do not wrap.
  double this_count = 1.0;
  for (const WireControls& c : wires_)
    if (c.wire)
      this_count *= static_cast<double>(count_cases(c.wire));
  double total = 1.0;
  // The total spans every wire of every input link, this one included.
  for (const Link* l : all_links_)
    if (l)
      for (size_t i = 0; i < wires_.size(); ++i)
        if (const Wire* w = link_wire(l, i))
          total *= static_cast<double>(count_cases(w));
  this_->setText(QString::number(this_count, 'f', 0));
  total_->setText(QString::number(total, 'f', 0));
  limit_->setText(QString::number(eiviron_.checker_cases));
  // Coverage is the limit over the total, capped at 100%: a limit of 1000 against 4000 cases shows
  // 25%.
  const double cover = std::min(1.0, static_cast<double>(eiviron_.checker_cases) / total) * 100.0;
  cover_->setText(QString::number(cover, 'f', 0) + "%");
}

bool CheckEditor::set_check(int i) {
  WireControls& c = wires_[static_cast<size_t>(i)];
  Wire* w = c.wire;
  if (!w)
    return true;
  int64_t from = field_int64(c.from);
  int64_t to = field_int64(c.to);
  int64_t step = field_int64(c.step);
  // A full check, or fields equal to the full range with step 1, clears the condition.
  if (c.full->isChecked() || (from == w->minimum && to == w->maximum && step == 1)) {
    w->check_cond_set = false;
    w->from = w->minimum;
    w->to = w->maximum;
    w->step = 1;
    return true;
  }
  bool corrected = false;
  // Each correction rewrites its field so the user sees the value that was stored.
  auto fix = [&](int64_t& v, int64_t value, QLineEdit* e) {
    v = value;
    e->setText(number(value));
    corrected = true;
  };
  // from and to are clamped into the value range and step raised to 1, then an inverted pair is
  // swapped: with range 0..15, from 20 and to 3 become 15 and 3, then 3 and 15.
  if (from < w->minimum)
    fix(from, w->minimum, c.from);
  else if (from > w->maximum)
    fix(from, w->maximum, c.from);
  if (to > w->maximum)
    fix(to, w->maximum, c.to);
  else if (to < w->minimum)
    fix(to, w->minimum, c.to);
  if (step < 1)
    fix(step, 1, c.step);
  if (from > to) {
    const int64_t t = from;
    fix(from, to, c.from);
    fix(to, t, c.to);
  }
  // The corrected values are stored even when false is returned.
  w->check_cond_set = true;
  w->from = from;
  w->to = to;
  w->step = step;
  // false keeps the dialog open on the corrected fields, so a second set accepts them.
  return !corrected;
}

void CheckEditor::set_command() {
  bool ok = true;
  for (int i = 0; i < static_cast<int>(wires_.size()); ++i)
    ok = set_check(i) && ok;
  if (ok)
    accept();
}

// ============================== DelayEditor ==============================

DelayEditor::DelayEditor(Link* link, Eiviron& eiviron, QWidget* parent)
    : QWidget(parent), link_(link) {
  setWindowTitle("Velmora: DelayEditor");
  setFont(fixed_font(10));
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel(link_ ? QString::fromStdString(link_->name()) : "link name"));
  auto* wires = new QGroupBox("wires");
  auto* wires_row = new QHBoxLayout(wires);
  for (size_t i = 0; i < radios_.size(); ++i) {
    radios_[i] = new QRadioButton(kWireNames[i]);
    wires_row->addWidget(radios_[i]);
    // A wire the link lacks cannot be selected.
    radios_[i]->setEnabled(link_ && link_wire(link_, i));
    // Wire numbers are 1-based (1 for man up to 5 for nan) in select_wire, disp_delay and wire;
    // radio i selects number i + 1.
    const int wire_no = static_cast<int>(i) + 1;
    connect(radios_[i], &QRadioButton::clicked, this, [this, wire_no] { select_wire(wire_no); });
  }
  // The nan radio shows only when the environment has a separate not-a-number wire.
  radios_[4]->setVisible(eiviron.nan_wire);
  layout->addWidget(wires);
  group_ = new QGroupBox("man");
  auto* form = new QFormLayout(group_);
  clock_ = new QLineEdit("0");
  logic_ = new QLineEdit("0");
  form->addRow("clock delay", clock_);
  form->addRow("logic delay", logic_);
  layout->addWidget(group_);
  auto* row = new QHBoxLayout;
  set_ = new QPushButton("set");
  cancel_ = new QPushButton("cancel");
  row->addWidget(set_);
  row->addWidget(cancel_);
  layout->addLayout(row);
  // set stores the shown wire and closes; cancel closes without storing the shown wire, though
  // wires left by switching were stored then.
  connect(set_, &QPushButton::clicked, this, [this] {
    set_delay();
    close();
  });
  connect(cancel_, &QPushButton::clicked, this, &QWidget::close);
  // The editor opens on man.
  radios_[0]->setChecked(true);
  disp_delay(1);
}

QRadioButton* DelayEditor::radio(const QString& wire) const {
  for (size_t i = 0; i < radios_.size(); ++i)
    if (wire == kWireNames[i])
      return radios_[i];
  return nullptr;
}

QPushButton* DelayEditor::button(const QString& caption) const {
  return caption == "set" ? set_ : caption == "cancel" ? cancel_ : nullptr;
}

Wire* DelayEditor::wire(int i) const {
  // Numbers outside 1..5, or no link, give nullptr.
  if (!link_ || i < 1 || i > 5)
    return nullptr;
  return link_wire(link_, static_cast<size_t>(i - 1));
}

void DelayEditor::disp_delay(int i) {
  shown_ = i;
  // The group title names the shown wire; a missing wire shows zero delays.
  group_->setTitle(kWireNames[i - 1]);
  const Wire* w = wire(i);
  clock_->setText(QString::number(w ? w->clock_delay : 0));
  logic_->setText(QString::number(w ? w->logic_delay : 0.0, 'g', 15));
}

void DelayEditor::set_delay() {
  Wire* w = wire(shown_);
  if (!w)
    return;
  // Text that does not parse stores 0.
  w->clock_delay = parse_int32(clock_->text().toStdString()).value_or(0);
  w->logic_delay = parse_decimal(logic_->text().toStdString()).value_or(0.0);
}

void DelayEditor::select_wire(int i) {
  // The shown wire is stored before the next is shown, so edits survive switching wires.
  set_delay();
  disp_delay(i);
}

} // namespace vlm::ui
