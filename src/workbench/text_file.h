// Reading and writing whole text files. Lines end at LF; a CR before the LF belongs to
// the line end, so files with CR LF and with LF line ends read alike.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace vlm {

// The whole content of a file, or nothing when it cannot be opened or read.
std::optional<std::string> read_text_file(const std::string& path);
// The lines of a text as a line reader gives them: a last line without line end counts,
// a text that ends with a line end has no empty line after it.
std::vector<std::string> split_lines(const std::string& text);
// Creates or overwrites the file with exactly `text`; false when that fails.
bool write_text_file(const std::string& path, const std::string& text);

} // namespace vlm
