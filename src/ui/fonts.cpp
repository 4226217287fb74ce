/*
 * Picks the fixed-width font of the windows and finds files the program ships by trying a list of
 * root folders in order and returning the first match.
 */
#include "ui/fonts.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QStringList>

namespace vlm::ui {

QFont fixed_font(int point_size) {
  // The named font is used only if the font database lists it; otherwise the system fixed font is
  // taken and given the requested point size.
  if (QFontDatabase::families().contains("Courier New"))
    return QFont("Courier New", point_size);
  QFont f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  f.setPointSize(point_size);
  return f;
}

QString find_data_file(const QString& relative_path) {
  QStringList roots{QDir::currentPath()};
  // applicationDirPath needs an application object, so without one only the working directory, and
  // the source tree when defined at build time, are searched.
  if (QCoreApplication::instance()) {
    const QString app = QCoreApplication::applicationDirPath();
    roots << app << app + "/../share/velmora";
  }
#ifdef VELMORA_SOURCE_DIR
  roots << QStringLiteral(VELMORA_SOURCE_DIR);
#endif
  for (const QString& root : roots) {
    const QFileInfo info(QDir(root).filePath(relative_path));
    // A directory with the requested name does not count as a match.
    if (info.exists() && info.isFile())
      return info.absoluteFilePath();
  }
  return QString();
}

} // namespace vlm::ui
