// What the desktop-program tests share: a person answering the windows' questions from
// a script, and small helpers to read files and find the repository's designs.
#pragma once

#include <QFile>
#include <QString>
#include <QStringList>
#include <deque>
#include <utility>

#include "ui/dialogs.h"

namespace vlm::ui::test {

// Answers each question with the next scripted answer and records what was asked.
class ScriptedDialogs : public Dialogs {
public:
  std::deque<Answer> answers;     // for message boxes; OK when empty
  std::deque<QString> file_names; // for file dialogs; "" (not confirmed) when empty
  std::deque<QString> texts;      // for typed answers; "" (cancelled) when empty
  QStringList asked;              // "caption: text" of every message box
  QStringList filters;            // the filter of every file dialog

  Answer message(QWidget*, const QString& text, const QString& caption, Buttons) override {
    asked << caption + ": " + text;
    if (answers.empty())
      return kAnswerOk;
    Answer a = answers.front();
    answers.pop_front();
    return a;
  }
  QString open_file(QWidget*, const QString& filter) override { return next_file(filter); }
  QString save_file(QWidget*, const QString& filter) override { return next_file(filter); }
  QString ask_text(QWidget*, const QString& caption, const QString& label) override {
    asked << caption + ": " + label;
    if (texts.empty())
      return QString();
    QString t = texts.front();
    texts.pop_front();
    return t;
  }

private:
  QString next_file(const QString& filter) {
    filters << filter;
    if (file_names.empty())
      return QString();
    QString f = file_names.front();
    file_names.pop_front();
    return f;
  }
};

inline QString read_file(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly))
    return QString();
  return QString::fromUtf8(f.readAll());
}

inline bool write_file(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
    return false;
  return f.write(bytes) == bytes.size();
}

inline QString source_path(const QString& relative) {
  return QStringLiteral(VELMORA_SOURCE_DIR) + "/" + relative;
}

} // namespace vlm::ui::test
