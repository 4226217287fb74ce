// The message list as every front end shows it: messages sorted by source line (stable),
// in the form "line({0}): {1}". These functions hold the display rules so that the
// desktop window and the command line show the same list in the same order.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "workbench/messages.h"

namespace vlm {

struct ShownMessage {
  int32_t line = -1; // 0-based source line index, -1 when none is known
  std::string text;  // the message itself
  bool indented = false;
  int32_t col = -1; // the column of the token it concerns in its line, -1 when none
  // "line({0}): {1}", with four spaces in front when indented.
  std::string display() const;
};

// One list (after a failed front end): sorted by line; a further message on the same
// line is indented, and one whose text already appeared on that line is dropped. The
// list is refilled with the kept messages in display order (so that a line can be found
// again from a position in the shown list); its counts are left as they were.
std::vector<ShownMessage> show_error_list(Errors& errors);

// Two lists merged (after the coders): one sort over both, the first list's messages
// ahead on equal lines, none dropped, none indented. The first list is refilled with all
// of them in display order, its counts unchanged; the second list is left as it was.
std::vector<ShownMessage> show_error_lists(Errors& errors1, const Errors& errors2);

} // namespace vlm
