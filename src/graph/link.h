// The function graph: links (a mantissa wire with optional exponent and flags), ports and
// function instances, and the standard-function table.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace vlm {

class Arena;
class Wire;
class Module;
class Func;
class IndentedList;
class Eiviron;
class Errors;

// Every coder has this signature: build the netlist of `func` in `module`; true when it
// built something in this call.
using Coder = bool (*)(Module* module, Func* func, IndentedList* list, Eiviron* eiviron,
                       Errors* coder_errors);

class Link {
public:
  // Link(name, module): a new certain mantissa wire of that name in that module.
  static Link* create(const std::string& name, Module* module);
  // Link(var): a new certain mantissa wire in no module.
  static Link* create(Arena& arena, const std::string& name);

  Wire* man = nullptr;
  Wire* exp = nullptr;
  Wire* of = nullptr;
  Wire* uf = nullptr;
  Wire* nan = nullptr;
  bool specified = false;
  // Caches of derived link flags.
  Wire* _over = nullptr;
  Wire* _zero = nullptr;
  Wire* _true_over = nullptr;
  Wire* _is_true = nullptr;
  Wire* _is_false = nullptr;
  Arena* arena = nullptr; // where optional wires made for this link live

  // Name, certainty, guaranteed bits and error ratio live on the mantissa wire.
  std::string name() const; // "man:null" / "man->name:null" when missing
  void set_name(const std::string& name);
  bool certain() const;
  void set_certain(bool certain);
  int32_t guaranteed_bits() const;
  void set_guaranteed_bits(int32_t bits);
  double error_ratio() const;
  void set_error_ratio(double ratio);

  void copy(const Link* src);
  void copy_prop(const Link* src);
};

// The optional wires of a link besides its mantissa, in the order they are always handled,
// with the suffix that names a wire made for one after the link. All but the exponent are
// one-bit flags.
struct LinkOptionalWire {
  Wire* Link::*field;
  const char* suffix;
  bool is_flag;
};
inline constexpr LinkOptionalWire kLinkOptionalWires[] = {{&Link::exp, "_exp", false},
                                                          {&Link::of, "_of", true},
                                                          {&Link::uf, "_uf", true},
                                                          {&Link::nan, "_nan", true}};

class Port {
public:
  explicit Port(std::string name) : name(std::move(name)) {}
  std::string name;
  Link* link = nullptr;
  Func* func = nullptr; // for a procedure instance: the "inport"/"outport" inside it
};

class Func {
public:
  Func(std::string name, int32_t ln) : name(std::move(name)), ln(ln) {}
  std::string name;
  std::vector<Port*> inports;
  std::vector<Port*> outports;
  std::vector<Func*> funcs;
  Coder coder = nullptr;
  bool done = false;
  int32_t ln = -1;
};

class StdFunc {
public:
  StdFunc(std::string name, int32_t incnt, int32_t outcnt, Coder coder);
  std::string name;
  std::vector<std::string> invar_names;
  std::vector<std::string> outvar_names;
  Coder coder = nullptr; // nullptr while the operator family has no generator yet
};

// The 77 standard functions, in table order.
const std::vector<StdFunc>& std_funcs();
// First entry with that name, or nullptr.
const StdFunc* find_std_func(const std::string& name);

// The coder of a procedure instance: Coders::fd_coder.
extern const Coder procedure_coder;

} // namespace vlm
