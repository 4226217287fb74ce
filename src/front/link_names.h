// Names a design may not give its links: every link name becomes a Verilog identifier,
// and the allocator names its own temporaries "_var{n}".
#pragma once

#include <string>

namespace vlm {

// A keyword of Verilog or SystemVerilog ("module", "reg", "logic", ...): not usable as
// the name of a port or signal in the generated text.
bool is_verilog_keyword(const std::string& name);
// "_var" followed by digits: the form of the allocator's temporaries.
bool is_temporary_name(const std::string& name);

} // namespace vlm
