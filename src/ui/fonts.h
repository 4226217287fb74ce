// The fonts of the windows: "Courier New" where it is installed, otherwise the system's
// fixed-width font.
#pragma once

#include <QFont>
#include <QString>

namespace vlm::ui {

QFont fixed_font(int point_size);

// A file the program ships (help.txt, the home page): the working directory first, then
// beside the program, then the installed data folder, then the source tree it was built
// from. Returns the first path that exists, or an empty string.
QString find_data_file(const QString& relative_path);

} // namespace vlm::ui
