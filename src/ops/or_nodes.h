// The OR-of-terms accumulator: the generators collect overflow and not-a-number
// conditions as terms and `Module::ors` builds (added terms OR-ed) AND NOT (subtracted
// terms OR-ed) as one flag. Terms that the value ranges already decide are folded while
// they are added, so a condition that can never be set costs no logic.
#pragma once

#include <string>
#include <vector>

namespace vlm {

class Wire;

// A wire read inverted when `flag` is set.
struct FlagWire {
  Wire* wire = nullptr;
  bool flag = false;
};

// One term: a single flag (`ope` "in1" or "in2": only that side counts) or the AND of two
// flags (`ope` "and").
struct FlagNode {
  Wire* wire1 = nullptr;
  bool inv1 = false;
  Wire* wire2 = nullptr;
  bool inv2 = false;
  std::string ope;
};

class OrNodes {
public:
  std::vector<FlagNode> flag_nodes;
  std::vector<FlagNode> unflag_nodes;
  bool ever = false;        // the added part is always 1
  bool never = true;        // no added term can be 1
  bool unflag_ever = false; // the subtracted part is always 1
  bool unflag_never = true; // no subtracted term can be 1

  void Add(Wire* w);
  void Add(Wire* w1, Wire* w2);
  void Add(Wire* w1, Wire* w2, bool inv2);
  void Sub(Wire* w);
};

} // namespace vlm
