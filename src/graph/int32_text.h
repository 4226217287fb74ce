// The decimal integer reading used for constants and "#inport" properties.
#pragma once

#include <cstdint>
#include <string_view>

namespace vlm {

// A 32-bit decimal number: optional white space, an optional sign, digits, optional white
// space. Anything else, and any value outside the 32-bit range, reads as 0.
int32_t parse_int32(std::string_view text);

} // namespace vlm
