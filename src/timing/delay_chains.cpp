// Shared chains of delay registers and their taps (see delay_chains.h).
#include "timing/delay_chains.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <functional>

#include "netlist/module.h"
#include "timing/timing.h"

namespace vlm {

namespace {

// A walk longer than this many steps is not one the compile makes (a malformed loop).
constexpr int kMaxWalk = 1 << 20;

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

bool same_range(const Wire* a, const Wire* b) {
  return a->minimum == b->minimum && a->maximum == b->maximum && a->bias == b->bias;
}

// The wire that `w` is a plain copy of (a let node of the whole wire, unchanged, into an
// unregistered wire of the same range), or nullptr.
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

bool live(const Wire* w) {
  return w && w->active && w->width() != 0;
}

template <class List, class Set> void drop_listed(List& list, const Set& dropped) {
  list.erase(std::remove_if(list.begin(), list.end(),
                            [&dropped](const auto* item) { return dropped.contains(item); }),
             list.end());
}

uint64_t hash_key(const std::vector<int64_t>& key) {
  uint64_t h = 1469598103934665603ull;
  for (int64_t v : key) {
    h ^= static_cast<uint64_t>(v);
    h *= 0x9E3779B97F4A7C15ull;
    h ^= h >> 29;
  }
  return h;
}

} // namespace

std::string copy_name(const Wire* like, int32_t gen, const char* suffix) {
  return copy_base(like) + "_t" + std::to_string(gen) + suffix;
}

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
  c->logic_levels = 0.0;
  c->logic_carry = 0;
  c->clock_delay = w->clock_delay + 1;
  // A new wire drives no pair yet: there is nothing for trans_delay to carry.
  return c;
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

size_t DelayChains::TapKeyHash::operator()(const TapKey& k) const {
  return std::hash<const void*>()(k.module) * 31 + std::hash<const void*>()(k.chain_wire);
}

void DelayChains::start(Module* entry) {
  entry_ = entry;
  pair_child_ = PointerMap<const WirePair*, Module*>();
  depth_ = PointerMap<const Module*, int32_t>();
  at_ = PointerMap<const Wire*, At>();
  values_.clear();
  key_slots_.assign(1024, {0, 0});
  keyed_ = 0;
  key_data_.clear();
  key_start_.assign(1, 0);
  taps_.clear();
  made_.clear();
  if (!entry)
    return;
  // The modules in walk order (a module, then each sub-module's tree in turn) with their
  // depths. A wire does not know its module for sure (the function graph makes some before
  // their module exists): a pair is known by the list that holds it.
  std::vector<Module*> modules;
  std::vector<Module*> work{entry};
  depth_.try_emplace(entry, 0);
  size_t wires = 0; // about how many wires will be numbered: the tables are made that large
  while (!work.empty()) {
    Module* m = work.back();
    work.pop_back();
    modules.push_back(m);
    wires += m->_nodes.size() + m->_inports.size() + m->_outports.size();
    const int32_t depth = *depth_.find(m) + 1;
    for (auto it = m->_modules.rbegin(); it != m->_modules.rend(); ++it) {
      Module* sub = *it;
      if (!sub || !depth_.try_emplace(sub, depth).second)
        continue; // a module met twice is not walked twice
      for (const auto* ports : {&sub->_inports, &sub->_outports})
        for (const WirePair* pair : *ports)
          pair_child_.try_emplace(pair, sub);
      work.push_back(sub);
    }
  }
  at_.reserve(wires);
  size_t slots = key_slots_.size();
  while (slots < 2 * wires)
    slots *= 2;
  key_slots_.assign(slots, {0, 0});
  // Every live wire, numbered in its module: the inputs, the nodes' wires and the wires the
  // sub-modules' outputs drive.
  for (Module* m : modules) {
    for (const WirePair* pair : m->_inports)
      if (pair && live(pair->_local))
        add_to_home(number(pair->_local), pair->_local, m);
    for (const Node* node : m->_nodes)
      if (live(node->_left_wire))
        add_to_home(number(node->_left_wire), node->_left_wire, m);
    for (const Module* sub : m->_modules) {
      if (!sub)
        continue;
      for (const WirePair* pair : sub->_outports)
        if (pair && live(pair->_external))
          add_to_home(number(pair->_external), pair->_external, m);
    }
  }
}

uint32_t DelayChains::number(const Wire* w) {
  if (const At* at = at_.find(w))
    return at->value;
  // Depth first without recursion: a chain of a million nodes must not exhaust the stack.
  std::vector<const Wire*> stack{w};
  PointerMap<const Wire*, bool> on_stack;
  on_stack[w] = true;
  while (!stack.empty()) {
    const Wire* top = stack.back();
    const Wire* missing = nullptr;
    if (at_.contains(top) || try_number(top, &missing)) {
      on_stack[top] = false;
      stack.pop_back();
      continue;
    }
    if (on_stack[missing] || stack.size() > kMaxWalk) {
      // A loop of wires that depend on each other: this one is a value of its own.
      key_.clear();
      at_.try_emplace(top, At{value_of_key(), 0});
      on_stack[top] = false;
      stack.pop_back();
      continue;
    }
    on_stack[missing] = true;
    stack.push_back(missing);
  }
  return at_.find(w)->value;
}

bool DelayChains::try_number(const Wire* w, const Wire** missing) {
  // The same value as the wire before, through a pair of a sub-module or a plain copy.
  const Wire* before = nullptr;
  if (const WirePair* pair = w->inport) {
    if (pair_child_.contains(pair) && (pair->_io ? pair->_local : pair->_external) == w) {
      const Wire* driver = pair->_io ? pair->_external : pair->_local;
      if (driver && same_range(driver, w))
        before = driver;
    }
  } else {
    before = copy_source(w);
  }
  key_.clear();
  if (before) {
    const At* at = at_.find(before);
    if (!at) {
      *missing = before;
      return false;
    }
    at_.try_emplace(w, *at);
    return true;
  }
  const Node* node = w->src;
  if (!w->inport && node && node->_left_wire == w) {
    // An operation: its code, its delay, the wire's range and whether it is a register,
    // then each operand as its value (or constant) and modifications.
    double delay = node->_logic_delay;
    int64_t delay_bits = 0;
    std::memcpy(&delay_bits, &delay, sizeof delay_bits);
    key_ = {node->_ope,
            w->registered ? 1 : 0,
            w->minimum,
            w->maximum,
            w->bias,
            delay_bits,
            static_cast<int64_t>(node->_right_wires.size())};
    for (const ModWire* mw : node->_right_wires) {
      if (!mw) {
        key_.push_back(-1);
        continue;
      }
      if (!mw->_wire) {
        key_.insert(key_.end(), {0, mw->_value});
      } else if (mw->_wire->width() == 0) {
        key_.insert(key_.end(), {1, mw->_wire->bias});
      } else {
        const At* at = at_.find(mw->_wire);
        if (!at) {
          *missing = mw->_wire;
          return false;
        }
        key_.insert(key_.end(), {2, at->value});
      }
      key_.insert(key_.end(), {mw->_st_left, mw->_st_right, mw->_lg_left, mw->_lg_right, mw->_ope,
                               (mw->_not ? 1 : 0) | (mw->_notnot ? 2 : 0) | (mw->_neg ? 4 : 0) |
                                   (mw->_force_unsigned ? 8 : 0)});
    }
  }
  // An input of the entry, or a wire of a form the compile does not make, with an empty key:
  // a value of its own.
  at_.try_emplace(w, At{value_of_key(), 0});
  return true;
}

uint32_t DelayChains::value_of_key() {
  const uint64_t h = hash_key(key_);
  size_t slot = 0;
  if (!key_.empty()) {
    const size_t mask = key_slots_.size() - 1;
    for (slot = static_cast<size_t>(h) & mask; key_slots_[slot].second != 0;
         slot = (slot + 1) & mask) {
      if (key_slots_[slot].first != h)
        continue;
      const uint32_t v = key_slots_[slot].second - 1;
      const size_t begin = key_start_[v];
      if (key_start_[v + 1] - begin == key_.size() &&
          std::equal(key_.begin(), key_.end(), key_data_.begin() + static_cast<ptrdiff_t>(begin)))
        return v;
    }
  }
  const uint32_t v = static_cast<uint32_t>(values_.size());
  values_.emplace_back();
  key_data_.insert(key_data_.end(), key_.begin(), key_.end());
  key_start_.push_back(key_data_.size());
  if (key_.empty())
    return v;
  key_slots_[slot] = {h, v + 1};
  if (2 * ++keyed_ > key_slots_.size()) {
    std::vector<std::pair<uint64_t, uint32_t>> old(2 * key_slots_.size(), {0, 0});
    old.swap(key_slots_);
    const size_t mask = key_slots_.size() - 1;
    for (const auto& entry : old) {
      if (entry.second == 0)
        continue;
      size_t at = static_cast<size_t>(entry.first) & mask;
      while (key_slots_[at].second != 0)
        at = (at + 1) & mask;
      key_slots_[at] = entry;
    }
  }
  return v;
}

Module* DelayChains::parent_of(const Module* m) const {
  return m && depth_.contains(m) && m != entry_ ? m->_parent : nullptr;
}

int32_t DelayChains::depth_of(const Module* m) const {
  const int32_t* d = depth_.find(m);
  return d ? *d : -1;
}

void DelayChains::add_to_home(uint32_t value, const Wire* w, Module* module) {
  Value& v = values_[value];
  if (!v.home) {
    v.home = module;
    v.home_wire = w;
    return;
  }
  // The innermost module that holds both.
  Module* a = v.home;
  Module* b = module;
  while (a && b && a != b) {
    if (depth_of(a) >= depth_of(b))
      a = parent_of(a);
    else
      b = parent_of(b);
  }
  Module* home = a && a == b ? a : entry_;
  if (home != v.home)
    v.home_wire = nullptr;
  v.home = home;
  if (!v.home_wire && module == home)
    v.home_wire = w;
}

Module* DelayChains::home(const Wire* w) const {
  const At* at = at_.find(w);
  return at ? values_[at->value].home : nullptr;
}

bool DelayChains::takes_own_copy(const Wire* w, const Module* module) const {
  const At* at = at_.find(w);
  if (!at)
    return true;
  const Value& v = values_[at->value];
  if (v.home != module)
    return false;
  // Before the first request the chain starts from the wire that asks first in the home.
  if (v.chain.empty())
    return true;
  const size_t stage = static_cast<size_t>(at->stage);
  return stage < v.chain.size() && v.chain[stage] == w;
}

Wire* DelayChains::pass(Wire* from, Module* from_module, Module* to, const std::string& name,
                        int32_t gen, const Wire* like) {
  Wire* t = to->arena().make<Wire>(name, to);
  Module* child = from_module->_parent == to ? from_module : to;
  const WirePair* pair = child == from_module ? child->add_outport(t, from) // up, out of it
                                              : child->add_inport(from, t); // down, into it
  pair_child_.try_emplace(pair, child);
  // The wire is what a copy of `like` would have been, wired instead of clocked.
  t->copy(like);
  t->certain = like->certain;
  t->error_ratio = like->error_ratio;
  t->tim_gen = gen;
  carry_timing(from, t);
  made_.push_back({t, child});
  return t;
}

Wire* DelayChains::chain_start(Value& v, Wire* w, Module* module) {
  // Back the way the value came to w (pairs and plain copies): a wire of the home on the way
  // starts the chain; otherwise the value is passed up from the outermost module met.
  Wire* u = w;
  Module* here = module;
  Wire* outer = w;
  Module* outer_module = module;
  const uint32_t value = at_.find(w)->value;
  for (int steps = 0; here != v.home && steps < kMaxWalk; ++steps) {
    const Wire* before = nullptr;
    Module* there = here;
    if (const WirePair* pair = u->inport) {
      Module* const* child = pair_child_.find(pair);
      if (!child)
        break;
      before = pair->_io ? pair->_external : pair->_local;
      there = pair->_io ? (*child)->_parent : *child;
    } else {
      before = copy_source(u);
    }
    const At* at = before ? at_.find(before) : nullptr;
    if (!at || at->value != value)
      break;
    u = const_cast<Wire*>(before);
    here = there;
    if (depth_of(here) < depth_of(outer_module)) {
      outer = u;
      outer_module = here;
    }
  }
  if (here == v.home)
    return u;
  // Up the way the value already leaves the modules below the home, through their outputs.
  if (Wire* up = carried_up(outer, outer_module, v.home, value, false))
    return up;
  // A wire of the home that holds the value at the same stage serves as well.
  if (v.home_wire && v.home_wire->done && v.home_wire->clock_delay == w->clock_delay)
    return const_cast<Wire*>(v.home_wire);
  return carried_up(outer, outer_module, v.home, value, true);
}

Wire* DelayChains::carried_up(Wire* w, Module* module, const Module* home, uint32_t value,
                              bool make) {
  Wire* at = w;
  for (Module* m = module; m != home; m = m->_parent) {
    if (!m || !m->_parent)
      return nullptr;
    // A pair of m that carries the wire out already.
    const WirePair* out = nullptr;
    for (const WirePair* pair : at->outports)
      if (pair && !pair->_io && pair->_local == at && pair->_external) {
        Module* const* child = pair_child_.find(pair);
        if (child && *child == m)
          out = pair;
      }
    if (out) {
      at = out->_external;
      continue;
    }
    if (!make)
      return nullptr;
    // A new output of m. An input of m cannot be an output as well (the port names would
    // clash): a plain copy of it leaves instead.
    Wire* local = at;
    if (at->inport && at->inport->_io && at->inport->_local == at) {
      local = make_plain_copy(at, m, at->name, at->tim_gen);
      made_.push_back({local, m});
      at_.try_emplace(local, At{value, 0});
    }
    at = pass(local, m, m->_parent, w->name, w->tim_gen, w);
    at_.try_emplace(at, At{value, 0});
  }
  return at;
}

Wire* DelayChains::chain_wire(uint32_t value, int32_t stage, const char* suffix, bool* made) {
  Value& v = values_[value];
  *made = false;
  while (v.chain.size() <= static_cast<size_t>(stage)) {
    Wire* last = v.chain.back();
    // A copy made before (by an earlier run) is the next stage: a wire's copy is always one
    // of its own module.
    Wire* next = last->delaied_wire;
    *made = !next;
    if (*made) {
      next = make_register_copy(last, v.home, suffix);
      made_.push_back({next, v.home});
    }
    at_.try_emplace(next, At{value, static_cast<int32_t>(v.chain.size())});
    v.chain.push_back(next);
  }
  return v.chain[static_cast<size_t>(stage)];
}

Wire* DelayChains::delayed(Wire* w, Module* module, int32_t stages, const char* suffix,
                           bool* made) {
  const At at = *at_.find(w);
  Value& v = values_[at.value];
  if (v.chain.empty())
    v.chain.push_back(chain_start(v, w, module));
  const int32_t stage = at.stage + stages;
  bool fresh = false;
  Wire* target = chain_wire(at.value, stage, suffix, &fresh);
  // Down from the home to the reader's module, one boundary at a time.
  std::vector<Module*>& path = path_;
  path.clear();
  for (Module* m = module; m && m != v.home; m = parent_of(m))
    path.push_back(m);
  Wire* tap = target;
  Module* from = v.home;
  for (auto it = path.rbegin(); it != path.rend(); ++it) {
    Module* m = *it;
    auto [slot, inserted] = taps_.try_emplace(TapKey{m, target}, nullptr);
    if (inserted) {
      const Wire* like = m == module ? w : v.chain.front();
      const int32_t gen = like->tim_gen + (m == module ? stages : stage);
      slot->second = pass(tap, from, m, copy_name(like, gen, suffix), gen, like);
      at_.try_emplace(slot->second, At{at.value, stage});
    }
    fresh = inserted;
    tap = slot->second;
    from = m;
  }
  *made = fresh;
  return tap;
}

void DelayChains::clocked(const Wire* w, Module* module) {
  At* at = at_.find(w);
  if (!at)
    return;
  // A value of its own (the one before, a clock later), delayed from this wire on.
  key_.clear();
  at->value = value_of_key();
  at->stage = 0;
  values_[at->value].home = module;
  values_[at->value].home_wire = w;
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
      // A tap or a value passed up: its pair leaves the child's ports and its driver's pairs.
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
