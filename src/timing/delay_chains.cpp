// Shared chains of delay registers and their taps (see delay_chains.h).
#include "timing/delay_chains.h"

#include <algorithm>
#include <string>

#include "netlist/module.h"
#include "netlist/pointer_map.h"
#include "timing/timing.h"

namespace vlm {

namespace {

// A route longer than this many port pairs is not one the compile makes (the pairs of a
// value follow the module tree): it is left to copies where the reader is.
constexpr int kMaxRouteSteps = 1 << 16;

// Whether the name ends in a copy suffix "_t{digits}a" or "_t{digits}b" with a base before it.
bool copy_suffix(const std::string& name) {
  size_t at = name.rfind('_');
  if (at == std::string::npos || at == 0 || name.size() < at + 4 || name[at + 1] != 't')
    return false;
  const char last = name.back();
  if (last != 'a' && last != 'b')
    return false;
  for (size_t i = at + 2; i + 1 < name.size(); ++i)
    if (name[i] < '0' || name[i] > '9')
      return false;
  return true;
}

// The base a copy of w is named after: the name without its copy suffix. The last copy of
// an output chain carries the output's own name (names were exchanged), so a copy of it in
// a later run is named after that name.
std::string copy_base(const Wire* w) {
  if (w->tim_gen != 0 && !copy_suffix(w->name))
    return w->name;
  return w->abs_name();
}

} // namespace

std::string copy_name(const Wire* like, int32_t gen, const char* suffix) {
  return copy_base(like) + "_t" + std::to_string(gen) + suffix;
}

namespace {

bool same_range(const Wire* a, const Wire* b) {
  return a->minimum == b->minimum && a->maximum == b->maximum && a->bias == b->bias;
}

// The wire that `w` is a plain copy of (a let node of the whole wire, unchanged, into a wire
// of the same range), or nullptr.
const Wire* copy_source(const Wire* w) {
  const Node* node = w->src;
  if (!node || node->_left_wire != w || node->_ope != kOpeLet || w->registered ||
      node->_right_wires.size() != 1)
    return nullptr;
  const ModWire* mw = node->_right_wires[0];
  if (!mw || !mw->_wire || mw->modified() || mw->_force_unsigned || !same_range(mw->_wire, w))
    return nullptr;
  return mw->_wire;
}

template <class List, class Set> void drop_listed(List& list, const Set& dropped) {
  list.erase(std::remove_if(list.begin(), list.end(),
                            [&dropped](const auto* item) { return dropped.contains(item); }),
             list.end());
}

} // namespace

Wire* make_register_copy(Wire* w, Module* module, const char* suffix) {
  const int32_t gen = w->tim_gen + 1;
  Wire* c = module->arena().make<Wire>(copy_name(w, gen, suffix), module);
  c->tim_gen = gen;
  w->delaied_wire = c;
  c->copy(w);
  // A register holds the same value, exact or not.
  c->certain = w->certain;
  c->error_ratio = w->error_ratio;
  Node* let = module->mod_node(kOpeLet, c, module->mod_wire(w, 0, 0));
  let->_done = true;
  c->registered = true;
  c->used = true;
  c->done = true;
  c->logic_delay = 0.0;
  c->clock_delay = w->clock_delay + 1;
  // A new wire drives no pair yet: there is nothing for trans_delay to carry.
  return c;
}

void DelayChains::start(Module* entry) {
  entry_ = entry;
  pair_child_ = PointerMap<const WirePair*, Module*>();
  chains_.clear();
  chain_at_ = PointerMap<const Wire*, ChainAt>();
  taps_.clear();
  made_.clear();
  if (!entry)
    return;
  // A wire does not know its module for sure (the function graph makes some before their
  // module exists); a pair is known by the list that holds it.
  std::vector<Module*> work(entry->_modules.begin(), entry->_modules.end());
  while (!work.empty()) {
    Module* m = work.back();
    work.pop_back();
    if (!m)
      continue;
    for (const auto* ports : {&m->_inports, &m->_outports})
      for (const WirePair* pair : *ports)
        pair_child_.try_emplace(pair, m);
    work.insert(work.end(), m->_modules.begin(), m->_modules.end());
  }
}

const DelayChains::Route& DelayChains::route(Wire* w, Module* module) {
  Route& r = route_;
  r.hops.assign(1, Hop{module, w});
  r.source = w;
  r.crossed = false;
  if (!entry_ || !w || !module)
    return r;
  // Back along the pairs and copies that carry the value, to the wire that defines it.
  Wire* at = w;
  Module* here = module;
  for (int steps = 0;; ++steps) {
    if (steps == kMaxRouteSteps)
      return not_covered(w, module);
    const WirePair* pair = at->inport;
    if (!pair) {
      const Wire* copied = copy_source(at);
      if (!copied || !same_range(copied, w))
        break; // defined here
      at = const_cast<Wire*>(copied);
      continue;
    }
    Module* const* child = pair_child_.find(pair);
    if (!child)
      break; // an input of the entry: defined there
    Module* parent = (*child)->_parent;
    Wire* driver = pair->_io ? pair->_external : pair->_local;
    Module* there = pair->_io ? parent : *child;
    const bool drives_at =
        pair->_io ? pair->_local == at && here == *child : pair->_external == at && here == parent;
    if (!drives_at || !driver || !parent)
      return not_covered(w, module);
    if (!same_range(driver, w))
      break; // delayed here: the port between changes the value
    // A value that leaves a module and comes back into it: the detour is left out.
    auto seen = std::find_if(r.hops.begin(), r.hops.end(),
                             [there](const Hop& hop) { return hop.module == there; });
    if (seen != r.hops.end())
      r.hops.erase(seen + 1, r.hops.end());
    else
      r.hops.push_back(Hop{there, driver});
    r.crossed = true;
    at = driver;
    here = there;
  }
  r.source = at;
  return r;
}

const DelayChains::Route& DelayChains::not_covered(Wire* w, Module* module) {
  route_.hops.assign(1, Hop{module, w});
  route_.source = w;
  route_.crossed = false;
  return route_;
}

Wire* DelayChains::chain_wire(Wire* source, Module* module, int32_t stages, const char* suffix,
                              bool* made) {
  ChainAt at{chains_.size(), 0};
  if (const ChainAt* found = chain_at_.find(source)) {
    at = *found;
  } else {
    chains_.push_back({source});
    chain_at_.try_emplace(source, at);
  }
  std::vector<Wire*>& chain = chains_[at.chain];
  const size_t want = at.index + static_cast<size_t>(stages);
  *made = false;
  while (chain.size() <= want) {
    Wire* last = chain.back();
    // A copy made before (for a reader of the module, or by an earlier run) is the next
    // stage: a wire's copy is always one of its own module.
    Wire* next = last->delaied_wire;
    *made = !next;
    if (*made) {
      next = make_register_copy(last, module, suffix);
      made_.push_back({next, module});
    }
    chain.push_back(next);
    chain_at_.try_emplace(next, ChainAt{at.chain, chain.size() - 1});
  }
  return chain[want];
}

Wire* DelayChains::new_tap(Wire* from, Module* from_module, Module* to, const Wire* like,
                           int32_t stages, const char* suffix) {
  const int32_t gen = like->tim_gen + stages;
  Wire* t = to->arena().make<Wire>(copy_name(like, gen, suffix), to);
  Module* child = from_module->_parent == to ? from_module : to;
  const WirePair* pair = child == from_module ? child->add_outport(t, from) // up, out of it
                                              : child->add_inport(from, t); // down, into it
  pair_child_.try_emplace(pair, child);
  // The tap is what a register copy of `like` would have been, wired instead of clocked.
  t->copy(like);
  t->certain = like->certain;
  t->error_ratio = like->error_ratio;
  t->tim_gen = gen;
  carry_timing(from, t);
  made_.push_back({t, child});
  return t;
}

Wire* DelayChains::tap(const Route& route, int32_t stages, const char* suffix, bool* made) {
  bool fresh = false;
  Wire* value = chain_wire(route.source, route.hops.back().module, stages, suffix, &fresh);
  Wire* at = value;
  // From the defining module back to the reader's, one boundary at a time.
  for (size_t i = route.hops.size() - 1; i-- > 0;) {
    const Hop& hop = route.hops[i];
    auto [slot, inserted] = taps_.try_emplace(TapKey{hop.module, value}, nullptr);
    if (inserted)
      slot->second = new_tap(at, route.hops[i + 1].module, hop.module, hop.wire, stages, suffix);
    fresh = inserted;
    at = slot->second;
  }
  if (made)
    *made = fresh;
  return at;
}

Wire* make_plain_copy(Wire* w, Module* module, const std::string& name, int32_t gen) {
  Wire* c = module->arena().make<Wire>(name, module);
  c->copy(w);
  c->certain = w->certain;
  c->error_ratio = w->error_ratio;
  c->tim_gen = gen;
  Node* let = module->mod_node(kOpeLet, c, module->mod_wire(w, 0, 0));
  let->_done = true;
  carry_timing(w, c);
  return c;
}

void DelayChains::drop_unread() {
  PointerSet<const Node*> dropped_nodes;
  PointerSet<const WirePair*> dropped_pairs;
  std::vector<Module*> touched;
  // Newest first: what a dropped wire reads was made before it and is looked at after it.
  for (auto it = made_.rbegin(); it != made_.rend(); ++it) {
    Wire* w = it->wire;
    if (!w->dests.empty() || !w->outports.empty())
      continue;
    if (Node* let = w->src) {
      // A register: its copy node stops reading the stage before.
      ModWire* operand = let->_right_wires.empty() ? nullptr : let->_right_wires[0];
      if (Wire* before = operand ? operand->_wire : nullptr) {
        auto at = std::find(before->dests.begin(), before->dests.end(), operand);
        if (at != before->dests.end())
          before->dests.erase(at);
        if (before->delaied_wire == w)
          before->delaied_wire = nullptr;
      }
      dropped_nodes.insert(let);
    } else if (WirePair* pair = w->inport) {
      // A tap: its pair leaves the child's ports and its driver's pairs.
      Wire* driver = pair->_io ? pair->_external : pair->_local;
      auto at = std::find(driver->outports.begin(), driver->outports.end(), pair);
      if (at != driver->outports.end())
        driver->outports.erase(at);
      w->inport = nullptr;
      dropped_pairs.insert(pair);
    }
    touched.push_back(it->module);
  }
  std::sort(touched.begin(), touched.end(), std::less<Module*>());
  touched.erase(std::unique(touched.begin(), touched.end()), touched.end());
  for (Module* m : touched) {
    drop_listed(m->_nodes, dropped_nodes);
    drop_listed(m->_inports, dropped_pairs);
    drop_listed(m->_outports, dropped_pairs);
  }
  made_.clear();
}

} // namespace vlm
