// velmora: the desktop program, one main window over a Workbench. Command-line arguments
// are not used.
#include <QApplication>

#include "ui/main_window.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  vlm::ui::MainWindow window;
  window.show();
  return QApplication::exec();
}
