// velmora: the desktop program, one main window over a Workbench. Command-line arguments
// are not used.
#include <QApplication>

#include "ui/main_window.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  // Where the recent files and the last directory are kept.
  QApplication::setOrganizationName("Velmora");
  QApplication::setApplicationName("velmora");
  vlm::ui::MainWindow window;
  window.show();
  return QApplication::exec();
}
