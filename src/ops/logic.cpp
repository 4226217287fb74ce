// Selection ("if") and the logic operators ("and", "or", "exor", "not", "notnot",
// "signot", "signotnot") over links. A link counts as true when its mantissa is nonzero
// or it overflowed; a link that may be a not-a-number is handled as the setting
// `nan_result` says: -1 it counts as false, 1 as true, 0 the result carries a
// not-a-number flag of its own. Operands that can never be a not-a-number are built
// inline; the others get a child module in which the flag logic is spelled out.
#include <string>

#include "graph/link.h"
#include "netlist/mod_wire.h"
#include "netlist/module.h"
#include "netlist/wire.h"
#include "ops/coders.h"
#include "ops/op_coder.h"
#include "workbench/eiviron.h"
#include "workbench/messages.h"

namespace vlm {

namespace {

bool nan_wire_on(const Eiviron* eiviron) {
  return eiviron ? eiviron->nan_wire : true;
}
int32_t nan_result_of(const Eiviron* eiviron) {
  return eiviron ? eiviron->nan_result : -1;
}

bool is_const0(const Wire* w) {
  return w && w->width() == 0 && w->bias == 0;
}

// ---- Selection ----

// The child module of "if": cond ? in1 : in2 with the flags of the chosen operand, and the
// condition's own not-a-number added to the result's.
void build_if(Module& c, Link* out, Link* cond, Link* in1, Link* in2, bool nan_wire) {
  // A fresh selector for each use: an operand belongs to one node.
  auto sel = [&] { return c.mod_true(c.is_true(cond)); };
  c.mpx(out->man, sel(), c.mod_wire(in1->man), c.mod_wire(in2->man));
  const std::string name = out->name();
  auto select = [&](Wire* Link::*f, const std::string& wire_name) {
    Wire* w = c.new_wire(wire_name);
    c.mpx(w, sel(), c.mod_wire(in1->*f), c.mod_wire(in2->*f));
    return w;
  };
  if (in1->exp || in2->exp)
    out->exp = select(&Link::exp, name + "_exp");
  // The chosen operand's flag, or'ed with the condition's not-a-number.
  auto with_cond_nan = [&](Wire* Link::*f, const std::string& suffix, const std::string& in_name) {
    Wire* w = c.new_wire(name + suffix);
    if (in1->*f || in2->*f) {
      Wire* chosen = c.mpx(in_name, sel(), c.mod_wire(in1->*f), c.mod_wire(in2->*f));
      c.or_(w, c.is_nan(cond), chosen);
    } else
      c.let(w, c.mod_wire(c.is_nan(cond)));
    return w;
  };
  if (nan_wire) {
    out->nan = with_cond_nan(&Link::nan, "_nan", "nan_in");
    if (in1->of || in2->of)
      out->of = select(&Link::of, name + "_of");
    if (in1->uf || in2->uf)
      out->uf = select(&Link::uf, name + "_uf");
  } else {
    out->of = with_cond_nan(&Link::of, "_of", "of_in");
    out->uf = with_cond_nan(&Link::uf, "_uf", "uf_in");
  }
}

// ---- Logic ----

enum class Logic { kAnd, kOr, kExor };

Wire* apply(Module& c, Logic op, Wire* out, Wire* a, Wire* b) {
  switch (op) {
  case Logic::kAnd:
    return c.and_(out, a, b);
  case Logic::kOr:
    return c.or_(out, a, b);
  default:
    return c.exor(out, a, b);
  }
}

// The child module of a logic operator whose operands may be a not-a-number.
// The second operand's wires are built first, each in a statement of its own: the order the
// wires have always come out in, the same whatever the compiler.
void build_logic(Module& c, Logic op, Link* out, Link* in1, Link* in2, int32_t nan_result) {
  Wire* t1 = c.true_over(in1);
  Wire* t2 = c.true_over(in2);
  Wire* nan1 = c.is_nan(in1);
  Wire* nan2 = c.is_nan(in2);
  Wire* man = out->man;
  if (op == Logic::kExor) {
    switch (nan_result) {
    case -1: {
      Wire* w2 = c.or_("w_2", nan1, nan2);
      c.and_not(man, c.exor("w_1", t1, t2), w2);
      break;
    }
    case 0:
      c.exor(man, t1, t2);
      out->nan = c.or_(c.new_wire(out->name() + "_nan"), nan1, nan2);
      break;
    case 1: {
      Wire* w2 = c.or_("w_2", nan1, nan2);
      c.or_(man, c.exor("w_1", t1, t2), w2);
      break;
    }
    default:
      break;
    }
    return;
  }
  switch (nan_result) {
  case -1: { // a not-a-number operand counts as false
    Wire* w2 = c.and_not("w_2", t2, nan2);
    apply(c, op, man, c.and_not("w_1", t1, nan1), w2);
    break;
  }
  case 0: {
    apply(c, op, man, t1, t2);
    // and: a not-a-number decides unless the other operand is false; or: unless it is true.
    Wire* w1 = op == Logic::kAnd ? c.and_("w_1", t1, nan2) : c.and_not("w_1", nan1, t2);
    Wire* w2 = op == Logic::kAnd ? c.and_("w_2", t2, nan1) : c.and_not("w_2", nan2, t1);
    out->nan = c.or_(c.new_wire(out->name() + "_nan"), w1, w2);
    break;
  }
  case 1: { // a not-a-number operand counts as true
    Wire* w2 = c.or_("w_2", t2, nan2);
    apply(c, op, man, c.or_("w_1", t1, nan1), w2);
    break;
  }
  default:
    break;
  }
}

bool logic_coder(Module* module, Func* func, IndentedList* list, Eiviron* eiviron,
                 Errors* coder_errors, Logic op) {
  if (!Coders::io_check(func, 2, 1, list, eiviron, coder_errors))
    return false;
  Link* in1 = func->inports[0]->link;
  Link* in2 = func->inports[1]->link;
  Link* out = out_link(module, func);
  if (module->never_nan(in1) && module->never_nan(in2)) {
    out->exp = nullptr;
    out->of = nullptr;
    out->uf = nullptr;
    out->nan = nullptr;
    Wire* t2 = module->true_over(in2);
    apply(*module, op, out->man, module->true_over(in1), t2);
    return coded(func, out);
  }
  // The exclusive or shares the child-module name of the or.
  Module* child =
      child_module(module, op == Logic::kAnd ? "_and" : "_or", func, list, eiviron, coder_errors);
  Link* l1 = child->make_inlink("in1", in1);
  Link* l2 = child->make_inlink("in2", in2);
  Link* local = Link::create("out", child);
  build_logic(*child, op, local, l1, l2, nan_result_of(eiviron));
  child->set_outlink(out, local, list);
  return coded(func, out);
}

// ---- not, notnot, signot, signotnot ----

enum class Truth { kNot, kNotNot, kSigNot, kSigNotNot };

bool truth_coder(Module* module, Func* func, IndentedList* list, Eiviron* eiviron,
                 Errors* coder_errors, Truth kind) {
  if (!Coders::io_check(func, 1, 1, list, eiviron, coder_errors))
    return false;
  Link* in = func->inports[0]->link;
  Link* out = out_link(module, func);
  Module& m = *module;
  bool falsity = kind == Truth::kNot || kind == Truth::kSigNot;
  Wire* t = falsity ? m.is_false(in) : m.is_true(in);
  // signot and signotnot give 0 or -1.
  if (kind == Truth::kSigNot || kind == Truth::kSigNotNot)
    t = m.neg(t);
  m.let(out->man, m.mod_wire(t));

  bool flags = kind == Truth::kNot || (nan_result_of(eiviron) == 0 && !m.never_nan(in));
  if (flags) {
    Wire* n = m.is_nan(in);
    if (nan_wire_on(eiviron)) {
      out->nan = m.let(m.new_wire(out->name() + "_nan"), m.mod_wire(n));
    } else {
      out->of = m.let(m.new_wire(out->name() + "_of"), m.mod_wire(n));
      out->uf = m.let(m.new_wire(out->name() + "_uf"), m.mod_wire(n));
    }
    if (kind == Truth::kNot) {
      for (Wire* Link::*f : {&Link::nan, &Link::of, &Link::uf})
        if (is_const0(out->*f))
          out->*f = nullptr;
    }
  }
  return coded(func, out);
}

} // namespace

bool Coders::if_coder(Module* module, Func* func, IndentedList* list, Eiviron* eiviron,
                      Errors* coder_errors) {
  if (!io_check(func, 3, 1, list, eiviron, coder_errors))
    return false;
  Link* cond = func->inports[0]->link;
  Link* in1 = func->inports[1]->link;
  Link* in2 = func->inports[2]->link;
  Link* out = out_link(module, func);
  if (module->never_nan(cond) || nan_result_of(eiviron) != 0) {
    module->mpx(out, module->mod_true(module->is_true(cond)), in1, in2);
    return coded(func, out);
  }
  Module* child = child_module(module, "_if", func, list, eiviron, coder_errors);
  Link* lc = child->make_inlink("cond", cond);
  Link* l1 = child->make_inlink("in1", in1);
  Link* l2 = child->make_inlink("in2", in2);
  Link* local = Link::create("out", child);
  build_if(*child, local, lc, l1, l2, nan_wire_on(eiviron));
  child->set_outlink(out, local, list);
  return coded(func, out);
}

bool Coders::and_coder(Module* module, Func* func, IndentedList* list, Eiviron* eiviron,
                       Errors* coder_errors) {
  return logic_coder(module, func, list, eiviron, coder_errors, Logic::kAnd);
}
bool Coders::or_coder(Module* module, Func* func, IndentedList* list, Eiviron* eiviron,
                      Errors* coder_errors) {
  return logic_coder(module, func, list, eiviron, coder_errors, Logic::kOr);
}
bool Coders::exor_coder(Module* module, Func* func, IndentedList* list, Eiviron* eiviron,
                        Errors* coder_errors) {
  return logic_coder(module, func, list, eiviron, coder_errors, Logic::kExor);
}
bool Coders::not_coder(Module* module, Func* func, IndentedList* list, Eiviron* eiviron,
                       Errors* coder_errors) {
  return truth_coder(module, func, list, eiviron, coder_errors, Truth::kNot);
}
bool Coders::notnot_coder(Module* module, Func* func, IndentedList* list, Eiviron* eiviron,
                          Errors* coder_errors) {
  return truth_coder(module, func, list, eiviron, coder_errors, Truth::kNotNot);
}
bool Coders::signot_coder(Module* module, Func* func, IndentedList* list, Eiviron* eiviron,
                          Errors* coder_errors) {
  return truth_coder(module, func, list, eiviron, coder_errors, Truth::kSigNot);
}
bool Coders::signotnot_coder(Module* module, Func* func, IndentedList* list, Eiviron* eiviron,
                             Errors* coder_errors) {
  return truth_coder(module, func, list, eiviron, coder_errors, Truth::kSigNotNot);
}

} // namespace vlm
