// The entry editor: a modal dialog that a compile opens when the source does not settle
// the entry procedure or the properties of its inputs (or has no "#nonstop"). It works
// directly on the compile's entry and input links; the compile goes on when it closes.
// From it the check editor (test sweep of one input) and the delay editor (arrival
// delays of one input) are opened.
#pragma once

#include <QDialog>
#include <QStringList>
#include <array>
#include <set>
#include <string>

#include "ui/dialogs.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QSpinBox;

namespace vlm {
class CompileCommons;
class Eiviron;
class IndentedList;
class Link;
class Proc;
class Wire;
} // namespace vlm

namespace vlm::ui {

class EntryEditor : public QDialog {
  Q_OBJECT
public:
  EntryEditor(Proc* root, CompileCommons& commons, Eiviron& eiviron, IndentedList& list,
              Dialogs* dialogs, QWidget* parent = nullptr);

  // The three buttons.
  void delay_command();
  void check_command();
  void close_command();
  // Chooses the entry procedure by name (the drop-down list).
  void choose_entry(const QString& name);
  // Shows input `row` of the list (storing the one shown so far first).
  void select_input(int row);

  // ---- What a test reads and types into ----
  QComboBox* entry_list() const { return entries_; }
  QListWidget* input_list() const { return inputs_; }
  QLabel* name_label() const { return name_; }
  QCheckBox* box(const QString& text) const; // "w/err", "man", "exp", "of", "uf", "nan"
  QSpinBox* guaranteed_bits() const { return bits_; }
  // "bias", "min" or "max" of the "man" or "exp" group.
  QLineEdit* field(const QString& group, const QString& label) const;
  // "0", "1" or "var" of the "of", "uf" or "nan" group.
  QRadioButton* flag_choice(const QString& flag, const QString& choice) const;
  QGroupBox* group(const QString& name) const;
  QPushButton* button(const QString& caption) const;
  Link* current_link() const { return link_; }
  // Says which inputs are not set yet and what a close assumes for them.
  QLabel* note_label() const { return note_; }
  QCheckBox* write_lines_box() const { return write_lines_; }
  // True when the user has set the input's properties (or its "#inport" line had).
  bool is_set(const Link* link) const;

  // The lines to add to the source when "write #inport lines into the source" is ticked:
  // "#entry" when the entry was chosen here, and an "#inport" line for every input that
  // the source gives none.
  QStringList source_lines() const;

private:
  enum Flag { kOf, kUf, kNan, kFlagCount };
  struct FlagControls {
    QCheckBox* box = nullptr;
    QGroupBox* group = nullptr;
    std::array<QRadioButton*, 3> choices{}; // "0", "1", "var"
  };
  struct RangeControls {
    QCheckBox* box = nullptr;
    QGroupBox* group = nullptr;
    QLineEdit* bias = nullptr;
    QLineEdit* min = nullptr;
    QLineEdit* max = nullptr;
  };

  void list_inputs();
  // The user changed a field of the current link.
  void touched();
  // Marks the inputs not set in the list and says in the note what a close assumes.
  void update_marks();
  void show_link(Link* link);
  void show_bits();
  // Stores the fields into the current link; false (and a note) when a range is inverted.
  bool store(bool short_store);
  bool store_range(const RangeControls& c, Wire* wire, const char* what);
  Wire* make_wire(const char* suffix);
  Wire*& flag_wire(Flag f) const;
  void exp_toggled(bool on);
  void flag_toggled(Flag f, bool on);

  Proc* root_;
  CompileCommons& commons_;
  Eiviron& eiviron_;
  Dialogs* dialogs_;
  Link* link_ = nullptr;
  int selected_ = -1;
  bool selecting_ = false;             // the selection handler is running
  bool showing_ = false;               // a link is being shown: field changes are not the user's
  std::set<const Link*> set_links_;    // inputs whose properties were set
  std::set<std::string> given_inputs_; // input names that have an "#inport" line
  std::string source_entry_;           // the entry the source named

  QComboBox* entries_ = nullptr;
  QListWidget* inputs_ = nullptr;
  QLabel* name_ = nullptr;
  QCheckBox* with_error_ = nullptr;
  QLabel* bits_label_ = nullptr;
  QSpinBox* bits_ = nullptr;
  QLineEdit* error_ratio_ = nullptr;
  RangeControls man_, exp_;
  std::array<FlagControls, kFlagCount> flags_;
  QPushButton* delay_ = nullptr;
  QPushButton* check_ = nullptr;
  QPushButton* close_ = nullptr;
  QLabel* note_ = nullptr;
  QCheckBox* write_lines_ = nullptr;
};

// The test sweep of one input link: per wire the full range or from, to and step, and
// the number of test cases this input and all inputs give.
class CheckEditor : public QDialog {
  Q_OBJECT
public:
  CheckEditor(Link* link, const std::vector<Link*>& all_links, Eiviron& eiviron,
              QWidget* parent = nullptr);

  void disp_cases();
  void read_cases();
  static int64_t count_cases(const Wire* wire);
  // Validates the fields of wire `i` ("man", "exp", "of", "uf", "nan" order); true when
  // nothing had to be corrected.
  bool set_check(int i);
  void set_command();

  // ---- What a test reads and types into ----
  QLineEdit* field(const QString& wire, const QString& label) const; // min max from to step
  QCheckBox* full_box(const QString& wire) const;
  QGroupBox* group(const QString& wire) const;
  QLineEdit* case_field(const QString& label) const; // this total limit cover
  QPushButton* button(const QString& caption) const; // set cancel calc

private:
  struct WireControls {
    Wire* wire = nullptr;
    QGroupBox* group = nullptr;
    QLineEdit *min = nullptr, *max = nullptr, *from = nullptr, *to = nullptr, *step = nullptr;
    QCheckBox* full = nullptr;
  };
  void full_toggled(WireControls& c, bool on);

  Link* link_;
  std::vector<Link*> all_links_;
  Eiviron& eiviron_;
  std::array<WireControls, 5> wires_;
  QLineEdit *this_ = nullptr, *total_ = nullptr, *limit_ = nullptr, *cover_ = nullptr;
  std::vector<QPushButton*> buttons_;
};

// The arrival delays of one input link: per wire the clock stage and the logic delay.
class DelayEditor : public QWidget {
  Q_OBJECT
public:
  DelayEditor(Link* link, Eiviron& eiviron, QWidget* parent = nullptr);

  void disp_delay(int wire); // 1 man, 2 exp, 3 of, 4 uf, 5 nan
  void set_delay();
  void select_wire(int wire);

  QRadioButton* radio(const QString& wire) const;
  QLineEdit* clock_field() const { return clock_; }
  QLineEdit* logic_field() const { return logic_; }
  QGroupBox* group() const { return group_; }
  QPushButton* button(const QString& caption) const;
  int shown_wire() const { return shown_; }

private:
  Wire* wire(int i) const;

  Link* link_;
  int shown_ = 1;
  std::array<QRadioButton*, 5> radios_{};
  QGroupBox* group_ = nullptr;
  QLineEdit* clock_ = nullptr;
  QLineEdit* logic_ = nullptr;
  QPushButton* set_ = nullptr;
  QPushButton* cancel_ = nullptr;
};

} // namespace vlm::ui
