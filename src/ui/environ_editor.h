// The settings editor: a modal dialog over the Workbench's settings record, with three
// tab pages (compile, timing, check). "Set" stores the fields into the record, "Read" and
// "Save" fill the fields from / write them to a settings file, "Cancel" drops the edits.
// The timing page also holds the clock target and its device, which the record keeps for
// the session but the settings file does not hold.
#pragma once

#include <QDialog>
#include <vector>

#include "ui/dialogs.h"
#include "workbench/eiviron.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;

namespace vlm::ui {

class EnvironEditor : public QDialog {
  Q_OBJECT
public:
  EnvironEditor(Eiviron& eiviron, Dialogs* dialogs, QWidget* parent = nullptr);

  void set_command();
  void read_command();
  void save_command();

  // ---- What a test reads and types into ----
  QLineEdit* field(const QString& label) const; // by the label beside the field
  QCheckBox* box(const QString& text) const;
  QComboBox* device() const { return device_; }
  QRadioButton* nan_choice(const QString& text) const; // "false", "nan", "true"
  QTabWidget* tabs() const { return tabs_; }
  // The "Set", "Read", "Save" or "Cancel" button of tab page `page`.
  QPushButton* page_button(int page, const QString& caption) const;

private:
  void fill(const EivironFields& f);
  EivironFields fields() const;

  Eiviron& eiviron_;
  Dialogs* dialogs_;
  QTabWidget* tabs_ = nullptr;
  std::vector<std::pair<QString, QLineEdit*>> fields_;
  std::vector<QCheckBox*> boxes_;
  std::vector<QRadioButton*> nan_choices_;
  std::vector<std::vector<QPushButton*>> page_buttons_;
  QLineEdit* clock_ = nullptr;
  QComboBox* device_ = nullptr;
};

} // namespace vlm::ui
