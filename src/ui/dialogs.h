// The questions the windows ask the user: file dialogs and message boxes. The windows ask
// through this interface so that a test can answer in place of a person; the program uses
// the toolkit's own dialogs (QtDialogs).
#pragma once

#include <QString>
#include <QWidget>

namespace vlm::ui {

class Dialogs {
public:
  enum Buttons { kOk, kOkCancel, kYesNo, kYesNoCancel, kSaveDiscardCancel };
  enum Answer { kAnswerOk, kAnswerCancel, kAnswerYes, kAnswerNo, kAnswerSave, kAnswerDiscard };

  virtual ~Dialogs() = default;
  // A message box; returns the button pressed.
  virtual Answer message(QWidget* parent, const QString& text, const QString& caption,
                         Buttons buttons) = 0;
  // A file-open / file-save dialog with a filter in the form "name|*.ext|name|*.ext";
  // an empty result means the dialog was not confirmed.
  virtual QString open_file(QWidget* parent, const QString& filter) = 0;
  virtual QString save_file(QWidget* parent, const QString& filter) = 0;
  // A line of text typed by the user (go to line); an empty result means cancelled.
  virtual QString ask_text(QWidget* parent, const QString& caption, const QString& label) = 0;

  // Where the file dialogs start (the directory of the last file opened or saved).
  QString start_dir;
};

// The toolkit's message boxes and file dialogs.
class QtDialogs : public Dialogs {
public:
  Answer message(QWidget* parent, const QString& text, const QString& caption,
                 Buttons buttons) override;
  QString open_file(QWidget* parent, const QString& filter) override;
  QString save_file(QWidget* parent, const QString& filter) override;
  QString ask_text(QWidget* parent, const QString& caption, const QString& label) override;
};

// "tessel file|*.tessel|all files|*.*" in the toolkit's form "tessel file (*.tessel);;...".
QString qt_filter(const QString& filter);

} // namespace vlm::ui
