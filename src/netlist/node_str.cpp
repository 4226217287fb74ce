// The text form of a node in messages: its left wire and its Verilog expression. Kept
// apart from module.cpp because it needs the expression printer of the back end.
#include "netlist/module.h"

namespace vlm {

std::string Node::str() const {
  if (!_left_wire)
    return "*** error left_wire is nullptr";
  return _left_wire->name + Uty::vect_str(_left_wire->width()) + " = " +
         eq_str(-1, false, nullptr, nullptr);
}

} // namespace vlm
