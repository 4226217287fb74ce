/*
 * Builds the modal settings dialog over an Eiviron record and moves values between its widgets and
 * that record. The constructor lays out three tabs (compile, timing, check), each with its own
 * Save, Read, Cancel and Set row, and records every line edit under its label. fill and fields
 * convert between the widgets and an EivironFields by looking each widget up through the label
 * tables below. Set stores the fields, the clock and the device into the record and closes only
 * when the store allows it. Read and Save go through a file in the "environ" format, which leaves
 * out the clock and device.
 */
#include "ui/environ_editor.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include <cmath>

#include "timing/delay_model.h"
#include "ui/fonts.h"

namespace vlm::ui {

namespace {

// Each field of the editor: its label and the text of the settings record it edits.
struct TextField {
  const char* label;
  std::string EivironFields::*text;
};
struct BoxField {
  const char* text;
  bool EivironFields::*flag;
};

// Each label here must equal one passed to text_field in the constructor, because fill and fields
// dereference the widget found by that label without a null check.
const TextField kTextFields[] = {
    {"mul-const block size", &EivironFields::const_mul_bits},
    {"noise bits", &EivironFields::noise_bits},
    {"limit logic delay", &EivironFields::limit_delay},
    {"add-sub", &EivironFields::add_sub_delay},
    {"multiply", &EivironFields::mul_delay},
    {"and-or", &EivironFields::and_or_delay},
    {"if-then-else", &EivironFields::if_delay},
    {"maximum checker cases", &EivironFields::checker_cases},
};
// Each text must equal a check box caption from the constructor, for the same reason.
const BoxField kBoxFields[] = {
    {"always multiply by logic", &EivironFields::use_logic_mul},
    {"transfer maximum width", &EivironFields::trans_max},
    {"reduce simple assignment", &EivironFields::reduce_let},
    {"independent nan wire", &EivironFields::nan_wire},
};
// Radio button order follows this table, so nan_choices_[i] stands for kNanChoices[i].second.
const std::pair<const char*, int32_t> kNanChoices[] = {{"false", -1}, {"nan", 0}, {"true", 1}};
const char* const kFilter = "environ|*.env";

} // namespace

EnvironEditor::EnvironEditor(Eiviron& eiviron, Dialogs* dialogs, QWidget* parent)
    : QDialog(parent), eiviron_(eiviron), dialogs_(dialogs) {
  setWindowTitle("Velmora: EnvironEditor");
  setModal(true);
  setFont(fixed_font(10));
  auto* layout = new QVBoxLayout(this);
  tabs_ = new QTabWidget(this);
  layout->addWidget(tabs_);

  auto text_field = [this](QFormLayout* form, const char* label) {
    auto* edit = new QLineEdit;
    form->addRow(label, edit);
    fields_.emplace_back(label, edit);
  };
  auto check_box = [this](QLayout* into, const char* text) {
    auto* b = new QCheckBox(text);
    into->addWidget(b);
    boxes_.push_back(b);
  };
  // Every page gets its own row, so page_buttons_ ends up indexed 0 compile, 1 timing, 2 check.
  // Cancel rejects without storing anything.
  auto buttons = [this](QVBoxLayout* page_layout) {
    auto* row = new QHBoxLayout;
    std::vector<QPushButton*> list;
    for (const char* caption : {"Save", "Read", "Cancel", "Set"}) {
      auto* b = new QPushButton(caption);
      row->addWidget(b);
      list.push_back(b);
    }
    connect(list[0], &QPushButton::clicked, this, [this] { save_command(); });
    connect(list[1], &QPushButton::clicked, this, [this] { read_command(); });
    connect(list[2], &QPushButton::clicked, this, [this] { reject(); });
    connect(list[3], &QPushButton::clicked, this, [this] { set_command(); });
    page_layout->addStretch(1);
    page_layout->addLayout(row);
    page_buttons_.push_back(list);
  };

  // compile
  auto* compile = new QWidget;
  auto* compile_layout = new QVBoxLayout(compile);
  auto* multiply = new QGroupBox("multiply");
  auto* multiply_layout = new QVBoxLayout(multiply);
  check_box(multiply_layout, "always multiply by logic");
  auto* multiply_form = new QFormLayout;
  text_field(multiply_form, "mul-const block size");
  multiply_layout->addLayout(multiply_form);
  auto* errors = new QGroupBox("error handling");
  auto* errors_layout = new QVBoxLayout(errors);
  auto* errors_form = new QFormLayout;
  text_field(errors_form, "noise bits");
  errors_layout->addLayout(errors_form);
  check_box(errors_layout, "transfer maximum width");
  auto* optimize = new QGroupBox("optimize");
  auto* optimize_layout = new QVBoxLayout(optimize);
  check_box(optimize_layout, "reduce simple assignment");
  auto* logic = new QGroupBox("logic operation");
  auto* logic_layout = new QVBoxLayout(logic);
  check_box(logic_layout, "independent nan wire");
  auto* nan_row = new QHBoxLayout;
  nan_row->addWidget(new QLabel("value of nan"));
  for (const auto& [text, value] : kNanChoices) {
    auto* r = new QRadioButton(text);
    nan_row->addWidget(r);
    nan_choices_.push_back(r);
  }
  logic_layout->addLayout(nan_row);
  for (QGroupBox* g : {multiply, errors, optimize, logic})
    compile_layout->addWidget(g);
  buttons(compile_layout);
  tabs_->addTab(compile, "compile");

  // timing
  auto* timing = new QWidget;
  auto* timing_layout = new QVBoxLayout(timing);
  auto* limit_form = new QFormLayout;
  text_field(limit_form, "limit logic delay");
  timing_layout->addLayout(limit_form);
  auto* delays = new QGroupBox("logic delay for operation");
  auto* delays_form = new QFormLayout(delays);
  for (const char* label : {"add-sub", "multiply", "and-or", "if-then-else"})
    text_field(delays_form, label);
  timing_layout->addWidget(delays);
  auto* clock = new QGroupBox("pipeline to a clock (replaces the limit; not in the file)");
  auto* clock_form = new QFormLayout(clock);
  // The clock goes into fields_ so that field("clock MHz") finds it, but it is not in kTextFields,
  // so fill, fields and the file never touch it; set_command handles it on its own.
  clock_ = new QLineEdit;
  clock_->setPlaceholderText("none");
  clock_form->addRow("clock MHz", clock_);
  fields_.emplace_back("clock MHz", clock_);
  device_ = new QComboBox;
  for (const DeviceDelays& d : device_families())
    device_->addItem(QString::fromUtf8(d.name.data(), static_cast<int>(d.name.size())));
  clock_form->addRow("device", device_);
  timing_layout->addWidget(clock);
  buttons(timing_layout);
  tabs_->addTab(timing, "timing");

  // check
  auto* check = new QWidget;
  auto* check_layout = new QVBoxLayout(check);
  auto* check_form = new QFormLayout;
  text_field(check_form, "maximum checker cases");
  check_layout->addLayout(check_form);
  buttons(check_layout);
  tabs_->addTab(check, "check");

  fill(EivironFields::from_record(eiviron_));
  // A clock of 0 means none: the edit stays empty and shows the "none" placeholder.
  if (eiviron_.clock_mhz > 0.0)
    clock_->setText(QString::number(eiviron_.clock_mhz));
  // The device combo is not editable, so a name that matches no family leaves the first item
  // selected.
  device_->setCurrentText(QString::fromStdString(eiviron_.device));
}

// Linear search by label; nullptr when no field has it.
QLineEdit* EnvironEditor::field(const QString& label) const {
  for (const auto& [name, edit] : fields_)
    if (name == label)
      return edit;
  return nullptr;
}

QCheckBox* EnvironEditor::box(const QString& text) const {
  for (QCheckBox* b : boxes_)
    if (b->text() == text)
      return b;
  return nullptr;
}

QRadioButton* EnvironEditor::nan_choice(const QString& text) const {
  for (QRadioButton* r : nan_choices_)
    if (r->text() == text)
      return r;
  return nullptr;
}

// Out-of-range pages give nullptr instead of indexing page_buttons_.
QPushButton* EnvironEditor::page_button(int page, const QString& caption) const {
  if (page < 0 || page >= static_cast<int>(page_buttons_.size()))
    return nullptr;
  for (QPushButton* b : page_buttons_[static_cast<size_t>(page)])
    if (b->text() == caption)
      return b;
  return nullptr;
}

void EnvironEditor::fill(const EivironFields& f) {
  for (const TextField& t : kTextFields)
    field(t.label)->setText(QString::fromStdString(f.*t.text));
  for (const BoxField& b : kBoxFields)
    box(b.text)->setChecked(f.*b.flag);
  for (size_t i = 0; i < std::size(kNanChoices); ++i) {
    QRadioButton* r = nan_choices_[i];
    // An exclusive group cannot show "nothing chosen" once one is checked.
    r->setAutoExclusive(false);
    r->setChecked(f.nan_selected && f.nan_choice == kNanChoices[i].second);
    r->setAutoExclusive(true);
  }
}

EivironFields EnvironEditor::fields() const {
  EivironFields f;
  for (const TextField& t : kTextFields)
    f.*t.text = field(t.label)->text().toStdString();
  for (const BoxField& b : kBoxFields)
    f.*b.flag = box(b.text)->isChecked();
  // The buttons are exclusive, so at most one matches; when none is checked, nan_selected keeps
  // its default.
  for (size_t i = 0; i < std::size(kNanChoices); ++i)
    if (nan_choices_[i]->isChecked()) {
      f.nan_selected = true;
      f.nan_choice = kNanChoices[i].second;
    }
  return f;
}

void EnvironEditor::set_command() {
  EivironFields f = fields();
  // The unusable list comes from the text as typed, so it is taken before store runs.
  const std::vector<EivironFields::Unusable> unusable = f.unusable();
  const bool may_close = f.store(eiviron_);
  // The clock target: empty or 0 for none, else a frequency above 0.
  const QString clock_text = clock_->text().trimmed();
  bool clock_ok = true;
  // Examples: "" gives 0 (none), "250" gives 250, while "abc", "-5", "inf" and "200000" fail the
  // checks and leave clock_mhz as it was.
  const double mhz = clock_text.isEmpty() ? 0.0 : clock_text.toDouble(&clock_ok);
  clock_ok = clock_ok && std::isfinite(mhz) && mhz >= 0.0 && mhz <= 100000.0;
  if (clock_ok)
    eiviron_.clock_mhz = mhz;
  // The device is written even when the clock is rejected.
  eiviron_.device = device_->currentText().toStdString();
  // store has already written the other fields, so a bad clock keeps only the old clock; the
  // dialog stays open and the edit shows the kept value.
  if (!clock_ok) {
    const QString kept = eiviron_.clock_mhz > 0.0 ? QString::number(eiviron_.clock_mhz) : "none";
    dialogs_->message(
        this, QString("clock MHz: \"%1\" is not a frequency in MHz; kept %2").arg(clock_text, kept),
        "environ", Dialogs::kOk);
    clock_->setText(eiviron_.clock_mhz > 0.0 ? kept : QString());
    return;
  }
  // Each unusable field is matched to its table entry by label to rewrite the edit and build one
  // message line.
  if (!unusable.empty()) {
    // A field Set cannot take keeps the setting it had: say which, show the value kept,
    // and stay open.
    const EivironFields kept = EivironFields::from_record(eiviron_);
    QStringList lines;
    for (const EivironFields::Unusable& u : unusable) {
      for (const TextField& t : kTextFields)
        if (u.label == t.label) {
          field(t.label)->setText(QString::fromStdString(kept.*t.text));
          lines << QString("%1: \"%2\" %3; kept %4")
                       .arg(t.label, QString::fromStdString(u.text), QString::fromStdString(u.why),
                            QString::fromStdString(kept.*t.text));
        }
    }
    dialogs_->message(this, lines.join("\n"), "environ", Dialogs::kOk);
    // When store allows closing but a field was refused, the dialog stays open so the user sees
    // the kept value before closing.
    if (may_close)
      return;
  }
  if (may_close) {
    accept();
    return;
  }
  // Reached when store does not allow closing; the limit field shows the value f holds after
  // store.
  field("limit logic delay")->setText(QString::fromStdString(f.limit_delay));
}

void EnvironEditor::read_command() {
  const QString path = dialogs_->open_file(this, kFilter);
  if (path.isEmpty())
    return;
  // read_file fills an EivironFields that starts from the fields shown; the form is refilled only
  // when it returns true, and the clock and device are left alone.
  EivironFields f = fields();
  if (f.read_file(path.toStdString()))
    fill(f);
}

void EnvironEditor::save_command() {
  const QString path = dialogs_->save_file(this, kFilter);
  if (path.isEmpty())
    return;
  // The save takes both the shown fields and the record; failing to open the file only shows a
  // message and the dialog stays open.
  if (!fields().save_file(path.toStdString(), eiviron_))
    dialogs_->message(this, "*** error: file cannot open ***\r\n", "environ", Dialogs::kOk);
}

} // namespace vlm::ui
