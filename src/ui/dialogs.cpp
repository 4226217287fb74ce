/*
 * Implements the Dialogs questions with Qt's modal dialogs. It turns the interface's button sets
 * and filter strings into Qt's forms, and maps the pressed button back into an Answer.
 */
#include "ui/dialogs.h"

#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QStringList>

namespace vlm::ui {

QString qt_filter(const QString& filter) {
  // Parts are read as name/pattern pairs; a trailing name without a pattern is dropped, so
  // "a|*.x|b" gives "a (*.x)".
  const QStringList parts = filter.split('|');
  QStringList out;
  for (int i = 0; i + 1 < parts.size(); i += 2)
    out << parts[i] + " (" + parts[i + 1] + ")";
  return out.join(";;");
}

Dialogs::Answer QtDialogs::message(QWidget* parent, const QString& text, const QString& caption,
                                   Buttons buttons) {
  QMessageBox::StandardButtons set = QMessageBox::Ok;
  switch (buttons) {
  case kOk:
    set = QMessageBox::Ok;
    break;
  case kOkCancel:
    set = QMessageBox::Ok | QMessageBox::Cancel;
    break;
  case kYesNo:
    set = QMessageBox::Yes | QMessageBox::No;
    break;
  case kYesNoCancel:
    set = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    break;
  case kSaveDiscardCancel:
    set = QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel;
    break;
  }
  QMessageBox box(QMessageBox::NoIcon, caption, text, set, parent);
  switch (box.exec()) {
  case QMessageBox::Yes:
    return kAnswerYes;
  case QMessageBox::No:
    return kAnswerNo;
  case QMessageBox::Cancel:
    return kAnswerCancel;
  case QMessageBox::Save:
    return kAnswerSave;
  case QMessageBox::Discard:
    return kAnswerDiscard;
  // Any result other than the four buttons mapped above, Ok included, is reported as kAnswerOk.
  default:
    return kAnswerOk;
  }
}

QString QtDialogs::open_file(QWidget* parent, const QString& filter) {
  // Both file dialogs open in start_dir and leave the caption empty.
  return QFileDialog::getOpenFileName(parent, QString(), start_dir, qt_filter(filter));
}

QString QtDialogs::save_file(QWidget* parent, const QString& filter) {
  return QFileDialog::getSaveFileName(parent, QString(), start_dir, qt_filter(filter));
}

QString QtDialogs::ask_text(QWidget* parent, const QString& caption, const QString& label) {
  // QInputDialog::getText returns an empty string when cancelled, which the interface treats as
  // cancel.
  return QInputDialog::getText(parent, caption, label);
}

} // namespace vlm::ui
