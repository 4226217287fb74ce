// Let reduction: removes copy nodes (L = r) so that readers read the copied signal
// directly. It runs per module, then in every sub-module.
//
// Transformations:
//   Phase 1, renaming: a plain copy L = s of a wire s that is neither a module input nor a
//     module output is removed and s is replaced by L everywhere in the module (L takes
//     over s's driver and its activity mark). One copy is removed per scan, so the phase
//     ends. Where L differs from s in width or signedness, the copy is renamed only when
//     the other readers of s (and the sub-module ports on s) read L as they read s.
//   Phase 2, substitution (at most 10 passes): every reader of L takes over r itself
//     (redirected, or with r's bit selection combined with its own), and a copy left
//     without readers and ports is removed. A copy whose reader cannot take r over stays.
//
// A reader takes r over only when it then stands for the same value. Besides the width
// check, three combinations would change the value and keep the copy instead: a reducing
// reader (reduction, logical not or truth) over a copy that negates or appends bits inside
// the reader's field (the appended bits would land outside the reduction), a copy read
// force-unsigned from a signed wire (the copy of a reference cannot carry that), and a
// selecting reader over a copy whose width differs from the natural width of r (bit
// positions would not line up). And where a node prints the reader at its own width (the
// operands of products and concatenations, the select), the reader takes r's text only
// when that text is the same unsigned bits as L. A negating reader does not take over a
// reducing copy (or a reducing reader a negating one): no operand text negates a
// reduction.

#include <algorithm>
#include <unordered_map>
#include <utility>
#include <vector>

#include "backend/cleanup.h"
#include "netlist/module.h"
#include "netlist/wire.h"

namespace vlm {

namespace {

constexpr int kMaxSubstitutionPasses = 10;

bool is_copy(const Node* n) {
  return n && n->_ope == kOpeLet && n->_left_wire && n->_right_wires.size() == 1 &&
         n->_right_wires[0];
}

// A reduction, explicit or the or-reduction implied by a logical not or truth.
bool reduces(const ModWire* mw) {
  return mw->_ope != 0 || mw->_not || mw->_notnot;
}
bool modifies(const ModWire* mw) {
  return reduces(mw) || mw->_neg;
}
bool shifts(const ModWire* mw) {
  return mw->_st_left != 0 || mw->_st_right != 0 || mw->_lg_left != 0 || mw->_lg_right != 0;
}
// Reads a signed wire as unsigned: a change of value that ModWire::copy does not carry.
bool unsigned_of_signed(const ModWire* mw) {
  return mw->_force_unsigned && mw->_wire && mw->_wire->sd();
}
// Width of the operand's own text (a reduction leaves one bit).
int32_t natural_width(const ModWire* mw) {
  const int32_t field = reduces(mw) ? 1 : mw->_wire->width() - mw->_st_left - mw->_st_right;
  return field + mw->_lg_left + mw->_lg_right;
}

// The node prints this operand at its own width, where Verilog takes its signedness and
// size from the text itself: the operands of a product or a concatenation, the select.
bool printed_at_own_width(const ModWire* o) {
  const Node* n = o->_node;
  if (!n)
    return false;
  if (n->_ope == kOpeMul || n->_ope == kOpeConcat)
    return true;
  return n->_ope == kOpeMpx && !n->_right_wires.empty() && n->_right_wires[0] == o;
}

// The text of r stands for the same unsigned bits as the unsigned copy L.
bool same_unsigned_text(const Wire* left, const ModWire* r) {
  const bool unsigned_field = reduces(r) || r->_force_unsigned || !r->_wire->sd();
  return !left->sd() && !r->_neg && unsigned_field && natural_width(r) == left->width();
}

void remove_reader(Wire* w, const ModWire* mw) {
  if (w)
    w->dests.erase(std::remove(w->dests.begin(), w->dests.end(), mw), w->dests.end());
}
void add_reader(Wire* w, ModWire* mw) {
  if (w && std::find(w->dests.begin(), w->dests.end(), mw) == w->dests.end())
    w->dests.push_back(mw);
}

// ---- Phase 1 ----

bool is_input_local(const Module* m, const Wire* w) {
  for (const WirePair* pair : m->_inports)
    if (pair && pair->_local == w)
      return true;
  return false;
}

bool drives_output_pair(const Wire* w) {
  for (const WirePair* pair : w->outports)
    if (pair && !pair->_io && pair->_local == w)
      return true;
  return false;
}

// The select of a multiplexer: only whether its bits are all zero counts.
bool is_select(const ModWire* o) {
  const Node* n = o->_node;
  return n && n->_ope == kOpeMpx && !n->_right_wires.empty() && n->_right_wires[0] == o;
}

// Renaming makes every other reader of s and every sub-module port on s read L instead.
// Where L is as wide as s and signed alike, that is the same value. Otherwise a reader
// sees other bits (L narrower or wider) or another extension of them (L signed
// differently); only a select or a reduction, which look at the bits alone, read an
// equally wide L of the other signedness alike. Ports need the same width.
bool others_read_left_alike(const Module* m, const Node* copy, const Wire* s) {
  const Wire* left = copy->_left_wire;
  const bool same_width = left->width() == s->width();
  if (same_width && left->sd() == s->sd())
    return true;
  for (const Node* node : m->_nodes) {
    if (!node || node == copy)
      continue;
    for (const ModWire* mw : node->_right_wires)
      if (mw && mw->_wire == s && (!same_width || !(is_select(mw) || reduces(mw))))
        return false;
  }
  if (same_width)
    return true;
  for (const Module* sub : m->_modules) {
    if (!sub)
      continue;
    for (const auto* pairs : {&sub->_inports, &sub->_outports})
      for (const WirePair* pair : *pairs)
        if (pair && pair->_external == s)
          return false;
  }
  return true;
}

// Copies found unfit for renaming, each with the wires it joined then (L, s). A later
// renaming only adds readers and ports to s, so the copy stays unfit while it joins the
// same wires, and the readers are not walked again on the next scan.
using Unfit = std::unordered_map<const Node*, std::pair<const Wire*, const Wire*>>;

size_t find_renamable(const Module* m, Unfit& unfit) {
  for (size_t i = 0; i < m->_nodes.size(); ++i) {
    const Node* n = m->_nodes[i];
    if (!is_copy(n))
      continue;
    const Wire* left = n->_left_wire;
    const ModWire* r = n->_right_wires[0];
    const Wire* s = r->_wire;
    if (!s || s == left || left->bias != 0)
      continue;
    if (modifies(r) || shifts(r) || unsigned_of_signed(r))
      continue;
    if (is_input_local(m, s) || drives_output_pair(s))
      continue;
    if (auto it = unfit.find(n); it != unfit.end() && it->second == std::pair{left, s})
      continue;
    if (!others_read_left_alike(m, n, s)) {
      unfit[n] = {left, s};
      continue;
    }
    return i;
  }
  return m->_nodes.size();
}

// Replaces s by L throughout the module and removes the copy node.
void rename(Module* m, size_t index) {
  Node* copy = m->_nodes[index];
  Wire* left = copy->_left_wire;
  ModWire* r = copy->_right_wires[0];
  Wire* s = r->_wire;
  for (Node* node : m->_nodes) {
    if (!node || node == copy)
      continue;
    if (node->_left_wire == s)
      node->_left_wire = left;
    for (ModWire* mw : node->_right_wires)
      if (mw && mw->_wire == s)
        mw->set_wire(left);
  }
  for (Module* sub : m->_modules) {
    if (!sub)
      continue;
    for (auto* pairs : {&sub->_inports, &sub->_outports})
      for (WirePair* pair : *pairs)
        if (pair && pair->_external == s)
          pair->_external = left;
  }
  // L takes over s's driver, readers and driven pairs; s is left without connections.
  // L is live where s was: an unread copy of a live wire was not marked, and its new
  // driver and readers are to be written.
  left->active = left->active || s->active;
  left->src = s->src;
  left->inport = s->inport;
  for (ModWire* mw : s->dests)
    if (mw != r)
      left->dests.push_back(mw);
  left->outports.insert(left->outports.end(), s->outports.begin(), s->outports.end());
  s->dests.clear();
  s->outports.clear();
  m->_nodes.erase(m->_nodes.begin() + static_cast<std::ptrdiff_t>(index));
}

// ---- Phase 2 ----

// o (a reader of the copy's left wire) takes over the contents of `src`, then gets its own
// former reduction, logical not or truth and negation back as asked; it stays the operand
// of its own node. The modifications are made before the reference counts as taken again,
// so they are not reported as changes of a taken reference.
void take_over(ModWire* o, const ModWire* src, int32_t reduction = 0, bool not_ = false,
               bool neg = false, bool notnot = false) {
  Node* node = o->_node;
  const int32_t counter = o->_link_counter;
  remove_reader(o->_wire, o);
  o->copy(src);
  o->_notnot = src->_notnot || notnot; // the copy of a reference leaves the truth out
  if (reduction != 0)
    o->set_redope(reduction);
  if (not_)
    o->invert_not();
  if (neg)
    o->invert_neg();
  o->_node = node;
  o->_link_counter = counter;
  add_reader(o->_wire, o);
}

void redirect(ModWire* o, Wire* w) {
  remove_reader(o->_wire, o);
  o->set_wire(w);
  add_reader(w, o);
}

// Lets reader o of the copy L = r take r over; false when it cannot (the copy stays).
bool substitute(Wire* left, ModWire* r, ModWire* o) {
  const bool o_mod = modifies(o);
  const bool o_shift = shifts(o);
  // Where the reader's text is printed at its own width, a different text for the same
  // value can change the Verilog arithmetic (a signed product turning unsigned): there
  // the reader only reads another wire or combines bit selections.
  const bool own_width = printed_at_own_width(o);
  if (!r->_wire) { // a constant
    if (o_mod || o_shift || own_width)
      return false;
    take_over(o, r);
    return true;
  }
  if (o->_wire_width != r->_wire_width)
    return false;
  if (r->_wire == left || unsigned_of_signed(r))
    return false;
  if (reduces(o) && (r->_neg || r->_lg_left > o->_st_left || r->_lg_right > o->_st_right))
    return false;
  if (unsigned_of_signed(o) && modifies(r))
    return false;
  const bool r_mod = modifies(r);
  const bool r_shift = shifts(r);
  if (!r_mod && !r_shift) {
    if (r->_wire->sd() != left->sd())
      return false;
    redirect(o, r->_wire);
    return true;
  }
  if (!o_mod && !o_shift) {
    if (own_width && !same_unsigned_text(left, r))
      return false;
    take_over(o, r);
    return true;
  }
  const int32_t o_ope = o->_ope;
  const bool o_not = o->_not;
  const bool o_notnot = o->_notnot;
  const bool o_neg = o->_neg;
  if (!r_mod) {
    // r only selects and appends bits: combine its selection with the reader's.
    if (natural_width(r) != left->width() || r->_wire->sd() != left->sd())
      return false;
    ModWire t(r);
    t.ex_left(-o->_st_left);
    t.ex_left(o->_lg_left);
    t.ex_right(-o->_st_right);
    t.ex_right(o->_lg_right);
    // A reader of the appended bits alone would keep no bit of r's wire: a part-select
    // of nothing has no text.
    if (!t._wire || t._wire->width() - t._st_left - t._st_right <= 0)
      return false;
    take_over(o, &t, o_ope, o_not, o_neg, o_notnot);
    return true;
  }
  if (!o_shift && o_ope == 0 && !o->_notnot) {
    if (own_width && !same_unsigned_text(left, r))
      return false;
    // A negation over a reduction or logical not has no operand text of its own (a unary
    // minus cannot take a unary operator): the two stay apart in the copy and its reader.
    if (o_neg != r->_neg && (o_not || reduces(r)))
      return false;
    take_over(o, r, 0, o_not, o_neg);
    return true;
  }
  return false;
}

void substitute_copies(Module* m) {
  for (Node* node : m->_nodes)
    if (node)
      node->_erase = false;
  // Index loops: modifying a reference may add a bias-free form (a node) to the module.
  for (int pass = 0; pass < kMaxSubstitutionPasses; ++pass) {
    bool changed = false;
    for (size_t i = 0; i < m->_nodes.size(); ++i) {
      Node* copy = m->_nodes[i];
      if (!is_copy(copy) || copy->_erase)
        continue;
      Wire* left = copy->_left_wire;
      ModWire* r = copy->_right_wires[0];
      if (left->outports.empty())
        copy->_erase = true;
      for (size_t j = 0; j < m->_nodes.size(); ++j) {
        Node* reader = m->_nodes[j];
        if (!reader || reader == copy)
          continue;
        for (ModWire* o : reader->_right_wires) {
          if (!o || o->_wire != left)
            continue;
          if (substitute(left, r, o))
            changed = true;
          else
            copy->_erase = false;
        }
      }
    }
    if (!changed)
      break;
  }
  std::vector<Node*> kept;
  kept.reserve(m->_nodes.size());
  for (Node* node : m->_nodes) {
    if (node && node->_erase) {
      for (ModWire* mw : node->_right_wires)
        if (mw)
          remove_reader(mw->_wire, mw);
      continue;
    }
    kept.push_back(node);
  }
  m->_nodes = std::move(kept);
}

} // namespace

void reduce_let(Module* module, IndentedList* /*list*/) {
  for_each_module(module, [](Module* m) {
    Unfit unfit;
    for (size_t i = find_renamable(m, unfit); i < m->_nodes.size(); i = find_renamable(m, unfit))
      rename(m, i);
    substitute_copies(m);
    // The operands changed here refresh their cached ranges on first reading. They do it
    // now, so that the views, written on two threads, only read them.
    for (Node* node : m->_nodes)
      if (node)
        for (ModWire* mw : node->_right_wires)
          if (mw)
            mw->minimum();
  });
}

} // namespace vlm
