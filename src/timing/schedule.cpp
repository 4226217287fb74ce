// The repeated passes of the timing command, carried out through a schedule of the nodes
// that are ready to be placed.
//
// A pass walks the module tree (a module's nodes, then its sub-modules, each with its port
// pairs carried in before and out after) and tries every node not placed yet; it stops at
// the first node that requests registers, and the next pass starts again from the first
// node. Walked literally, the command is quadratic: every register stage an operand climbs
// is a request, so a pass, and every pass visits the whole design.
//
// Transformations (the same passes, without the walks):
//   - every node has its position in the walk. A node is ready when all its timed operands
//     are available; the ready nodes are kept ordered by position, and a pass takes them in
//     order from the first. A node that is not ready changes nothing when a pass tries it,
//     so leaving it out changes nothing either. A node made ready by a placement is taken
//     by the same pass when it lies after the node placed, else by the next pass, exactly
//     where the walk would find it.
//   - a node that waits is listed under the first operand wire it waits for and is looked
//     at again when that wire becomes available.
//   - an operand that climbs a chain of register copies that exist already takes one pass
//     per copy. While its node is the first ready node, those passes do nothing else, so
//     the operand is moved to the copy of the stage it needs at once; the copies this run
//     makes are kept as chains indexed by stage for that.
//   - carrying a port pair only repeats what placing a wire already spread across its pairs
//     (availability and delays). The carries are made once before the first pass, for the
//     wires available from the start, and once after the last, which leaves every pair as
//     the last pass of the walk leaves it.
// The schedule covers the netlists the compile makes: every module once in the tree, no
// operand missing, every wire driven once (by the node or pair its src or inport names),
// every pair listed by the wire that drives it and by no other, no output of a sub-module
// available before anything is placed. For any other netlist the plain passes run.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <unordered_set>
#include <vector>

#include "netlist/module.h"
#include "netlist/pointer_map.h"
#include "timing/timing.h"

namespace vlm {
namespace {

constexpr uint32_t kNone = UINT32_MAX;

// A set of positions 0..n-1 that finds its first member at or after a position in a few
// word steps: a bit per position, and above the bits, level by level, a bit per word that
// is not empty.
class PositionSet {
public:
  explicit PositionSet(size_t n) {
    size_t words = n;
    do {
      words = (words + 63) / 64;
      levels_.emplace_back(words, 0);
    } while (words > 1);
  }

  void insert(uint32_t p) {
    for (std::vector<uint64_t>& level : levels_) {
      uint64_t& word = level[p / 64];
      const bool had_members = word != 0;
      word |= uint64_t{1} << (p % 64);
      if (had_members)
        return;
      p /= 64;
    }
  }

  void erase(uint32_t p) {
    for (std::vector<uint64_t>& level : levels_) {
      uint64_t& word = level[p / 64];
      word &= ~(uint64_t{1} << (p % 64));
      if (word != 0)
        return;
      p /= 64;
    }
  }

  // The smallest member not below p; kNone when there is none.
  uint32_t next(uint64_t p) const { return next_at(0, p); }

private:
  uint32_t next_at(size_t level, uint64_t p) const {
    const std::vector<uint64_t>& words = levels_[level];
    uint64_t w = p / 64;
    if (w >= words.size())
      return kNone;
    uint64_t bits = words[w] & (~uint64_t{0} << (p % 64));
    if (bits == 0) {
      if (level + 1 == levels_.size())
        return kNone;
      const uint32_t later = next_at(level + 1, w + 1);
      if (later == kNone)
        return kNone;
      w = later;
      bits = words[w];
    }
    return static_cast<uint32_t>(w * 64 + static_cast<uint64_t>(std::countr_zero(bits)));
  }

  std::vector<std::vector<uint64_t>> levels_;
};

// Values by wire, in one open-addressed table: the schedule looks wires up for every
// placement and request. Entries are never removed (a value can be reset instead).
template <class V> class WireMap {
public:
  explicit WireMap(size_t expected = 8) { grow(expected); }

  V* find(const Wire* key) {
    for (size_t i = slot(key);; i = (i + 1) & mask_) {
      if (keys_[i] == key)
        return &values_[i];
      if (!keys_[i])
        return nullptr;
    }
  }
  // The value of `key`, made from `value` when the key is new; true when it was.
  std::pair<V*, bool> emplace(const Wire* key, const V& value) {
    if ((size_ + 1) * 2 > keys_.size())
      grow(keys_.size());
    for (size_t i = slot(key);; i = (i + 1) & mask_) {
      if (keys_[i] == key)
        return {&values_[i], false};
      if (!keys_[i]) {
        keys_[i] = key;
        values_[i] = value;
        ++size_;
        return {&values_[i], true};
      }
    }
  }

private:
  size_t slot(const Wire* key) const {
    const uint64_t h = (reinterpret_cast<uintptr_t>(key) >> 3) * 0x9E3779B97F4A7C15ull;
    return static_cast<size_t>(h >> 20) & mask_;
  }
  void grow(size_t expected) {
    size_t capacity = 16;
    while (capacity < expected * 2)
      capacity *= 2;
    std::vector<const Wire*> keys(capacity, nullptr);
    std::vector<V> values(capacity);
    keys.swap(keys_);
    values.swap(values_);
    mask_ = capacity - 1;
    size_ = 0;
    for (size_t i = 0; i < keys.size(); ++i)
      if (keys[i])
        emplace(keys[i], values[i]);
  }

  std::vector<const Wire*> keys_;
  std::vector<V> values_;
  size_t mask_ = 0;
  size_t size_ = 0;
};

// The other wire of a pair listed in w's outports, as the delay propagation crosses it.
Wire* across(const WirePair* pair, const Wire* w) {
  if (pair->_external == w)
    return pair->_local;
  if (pair->_local == w)
    return pair->_external;
  return nullptr;
}

} // namespace

class TimingSchedule {
public:
  TimingSchedule(Timing& timing, IndentedList* list) : timing_(timing), list_(list) {}

  // Lists the nodes in walk order and checks that the netlist has the form the schedule
  // covers; then carries the pairs for the wires available from the start. False, with
  // the netlist as it was, when the form is not covered.
  bool prepare(Module* entry);
  void run();
  // The carries of a pass that places nothing, over the whole tree.
  static void carry_all(Module* module);

private:
  struct Saved {
    Wire* wire;
    bool done;
    bool used;
    int32_t clock_delay;
    double logic_delay;
    double logic_levels;
    int32_t logic_carry;
  };
  struct ChainAt {
    uint32_t chain;
    uint32_t index;
  };

  bool collect(Module* module);
  bool pair_form(WirePair* pair);
  bool first_carry(Module* module);
  // Whether every pair w lists is one w drives.
  static bool outports_form(const Wire* w) {
    for (const WirePair* pair : w->outports)
      if (pair && (pair->_io ? pair->_external : pair->_local) != w)
        return false;
    return true;
  }
  void save(Wire* w) {
    saved_.push_back(
        {w, w->done, w->used, w->clock_delay, w->logic_delay, w->logic_levels, w->logic_carry});
  }
  // Lists the node under its next operand (from `from` on) that is not available, or
  // makes it ready (unless `may_be_ready` is false: then it is left out).
  void wait_or_ready(uint32_t p, size_t from, bool may_be_ready = true);
  // After a placement: the nodes waiting for the placed wire or a wire it reached.
  void wake(Wire* placed);
  // Carries out the register request the node at p made (in ins_regs_).
  void request(uint32_t p, bool aligned);
  // Extends the chains by the copies just made of the wires in `uncopied_`.
  void note_copies();

  Timing& timing_;
  IndentedList* list_;
  std::vector<Node*> nodes_;     // pending nodes in walk order: the position is the index
  std::vector<Module*> modules_; // the module of each
  std::vector<uint32_t> scan_;   // operands before this index are available
  // The nodes waiting for a wire: the first position, and each position's next one.
  WireMap<uint32_t> first_waiting_; // kNone: nobody (any more)
  std::vector<uint32_t> next_waiting_;
  PointerSet<const Module*> seen_modules_;
  std::unordered_set<const Wire*> wide_drivers_; // wires that drive many pairs
  std::vector<const WirePair*> wide_pairs_;      // the pairs they drive
  PointerSet<const WirePair*> carried_;          // entry pairs, and pairs carried first
  std::vector<Saved> saved_;
  // Register copies made by this run, as chains w, copy of w, copy of that, ...: the copy
  // at index i + k is k stages later than the wire at index i.
  std::vector<std::vector<Wire*>> chains_;
  WireMap<ChainAt> chain_at_;
  std::vector<InsRegItem> ins_regs_;
  std::vector<Wire*> uncopied_; // wires of a request without a copy before it
  std::vector<Wire*> wake_work_;
  std::vector<const WirePair*> wake_crossed_;
  PositionSet ready_{0};
};

// A wire is driven once: by the node its `src` names or by the pair its `inport` names.
bool TimingSchedule::pair_form(WirePair* pair) {
  if (!pair)
    return true;
  Wire* driver = pair->_io ? pair->_external : pair->_local;
  Wire* driven = pair->_io ? pair->_local : pair->_external;
  if (!driven)
    return true;
  // The driven wire belongs to this pair alone: its list is checked here, once.
  if (driven->inport != pair || driven->src || !outports_form(driven))
    return false;
  if (!driver)
    return true;
  // A driver of many pairs is checked once, after the walk; a short list right away.
  if (driver->outports.size() > 8) {
    wide_drivers_.insert(driver);
    wide_pairs_.push_back(pair);
    return true;
  }
  return outports_form(driver) && std::find(driver->outports.begin(), driver->outports.end(),
                                            pair) != driver->outports.end();
}

bool TimingSchedule::collect(Module* module) {
  if (!module || !seen_modules_.insert(module))
    return false;
  for (const auto* ports : {&module->_inports, &module->_outports})
    for (WirePair* pair : *ports)
      if (!pair_form(pair))
        return false;
  for (Node* node : module->_nodes) {
    if (!node)
      return false;
    Wire* left = node->_left_wire;
    if (!left)
      continue;
    if (left->src != node || left->inport || !outports_form(left))
      return false;
    for (const ModWire* mw : node->_right_wires)
      if (!mw)
        return false; // reported on every pass that tries the node: left to the passes
    nodes_.push_back(node);
    modules_.push_back(module);
  }
  for (Module* child : module->_modules)
    if (!collect(child))
      return false;
  return true;
}

// The carries of the first pass, made ahead. A pair whose sides differ in availability,
// an output that is available before its module is placed (its readers would see the
// delays before the carry) or a carry that reads a wire carried only later in the walk
// is not covered.
bool TimingSchedule::first_carry(Module* module) {
  // The wire a carry reads is driven by a node, by a pair of the entry or by a pair the
  // walk carried before.
  auto from_ok = [this](const Wire* from) {
    return !from->inport || carried_.contains(from->inport);
  };
  for (Module* sub : module->_modules) {
    for (WirePair* pair : sub->_inports) {
      if (!pair || !pair->_external || !pair->_local)
        continue;
      if (pair->_local->done != pair->_external->done || !from_ok(pair->_external))
        return false;
      save(pair->_local);
      carry_timing(pair->_external, pair->_local);
      carried_.insert(pair);
    }
    if (!first_carry(sub))
      return false;
    for (WirePair* pair : sub->_outports) {
      if (!pair || !pair->_external || !pair->_local)
        continue;
      Wire* ext = pair->_external;
      const Wire* local = pair->_local;
      if (ext->done || local->done || !from_ok(local))
        return false;
      save(ext);
      carry_timing(local, ext);
      carried_.insert(pair);
    }
  }
  return true;
}

void TimingSchedule::carry_all(Module* module) {
  for (Module* sub : module->_modules) {
    for (WirePair* pair : sub->_inports)
      if (pair && pair->_external && pair->_local)
        carry_timing(pair->_external, pair->_local);
    carry_all(sub);
    for (WirePair* pair : sub->_outports)
      if (pair && pair->_external && pair->_local)
        carry_timing(pair->_local, pair->_external);
  }
}

bool TimingSchedule::prepare(Module* entry) {
  if (!collect(entry))
    return false;
  // The drivers of many pairs: each lists only pairs it drives, and every such pair.
  PointerSet<const WirePair*> listed;
  for (const Wire* w : wide_drivers_) {
    if (!outports_form(w))
      return false;
    for (const WirePair* pair : w->outports)
      listed.insert(pair);
  }
  for (const WirePair* pair : wide_pairs_)
    if (!listed.contains(pair))
      return false;
  // The entry's own pairs are never carried: what they drive counts as carried.
  for (const auto* ports : {&entry->_inports, &entry->_outports})
    for (const WirePair* pair : *ports)
      carried_.insert(pair);
  if (!first_carry(entry)) {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      it->wire->done = it->done;
      it->wire->used = it->used;
      it->wire->clock_delay = it->clock_delay;
      it->wire->logic_delay = it->logic_delay;
      it->wire->logic_levels = it->logic_levels;
      it->wire->logic_carry = it->logic_carry;
    }
    return false;
  }
  saved_.clear();
  ready_ = PositionSet(nodes_.size());
  scan_.assign(nodes_.size(), 0);
  next_waiting_.assign(nodes_.size(), kNone);
  for (uint32_t p = 0; p < nodes_.size(); ++p)
    wait_or_ready(p, 0);
  return true;
}

void TimingSchedule::wait_or_ready(uint32_t p, size_t from, bool may_be_ready) {
  const NodeOperands& operands = nodes_[p]->_right_wires;
  for (size_t i = from; i < operands.size(); ++i) {
    const ModWire* mw = operands[i];
    if (timed(mw) && !mw->_wire->done) {
      scan_[p] = static_cast<uint32_t>(i);
      uint32_t* first = first_waiting_.emplace(mw->_wire, kNone).first;
      next_waiting_[p] = *first;
      *first = p;
      return;
    }
  }
  scan_[p] = static_cast<uint32_t>(operands.size());
  if (may_be_ready)
    ready_.insert(p);
}

// The wires placing a node made available: its left wire and what the delay propagation
// reached across pairs from it.
void TimingSchedule::wake(Wire* placed) {
  const uint32_t* waiters = first_waiting_.find(placed);
  if (placed->outports.empty() && (!waiters || *waiters == kNone))
    return; // nobody waits for it and it reaches no other wire
  std::vector<Wire*>& work = wake_work_;
  std::vector<const WirePair*>& crossed = wake_crossed_;
  work.assign(1, placed);
  crossed.clear();
  while (!work.empty()) {
    Wire* w = work.back();
    work.pop_back();
    uint32_t* first = first_waiting_.find(w);
    if (first && *first != kNone && w->done) {
      uint32_t p = *first;
      *first = kNone;
      while (p != kNone) {
        const uint32_t next = next_waiting_[p];
        wait_or_ready(p, scan_[p]);
        p = next;
      }
    }
    for (const WirePair* pair : w->outports) {
      if (!pair || std::find(crossed.begin(), crossed.end(), pair) != crossed.end())
        continue;
      crossed.push_back(pair);
      if (Wire* next = across(pair, w))
        work.push_back(next);
    }
  }
}

void TimingSchedule::note_copies() {
  for (Wire* w : uncopied_) {
    Wire* c = w->delaied_wire;
    if (!c)
      continue;
    const ChainAt* at = chain_at_.find(w);
    uint32_t chain;
    if (at && at->index + 1 == chains_[at->chain].size()) {
      chain = at->chain;
    } else {
      chain = static_cast<uint32_t>(chains_.size());
      chains_.push_back({w});
      *chain_at_.emplace(w, {chain, 0}).first = {chain, 0};
    }
    chain_at_.emplace(c, {chain, static_cast<uint32_t>(chains_[chain].size())});
    chains_[chain].push_back(c);
  }
}

void TimingSchedule::request(uint32_t p, bool aligned) {
  // An operand that climbs existing copies while its node stays the first ready one: the
  // passes that would move it one copy at a time move it to its stage at once. (A value whose
  // shared chain lies in another module takes the tap of its stage at once anyway.)
  if (aligned && ins_regs_.size() == 1 && ready_.next(0) == p) {
    ModWire* r = ins_regs_.front().mod_wire;
    Wire* w = r->_wire;
    const ChainAt* at = chain_at_.find(w);
    if (w->delaied_wire && at && timing_.takes_own_copy(w, nodes_[p], modules_[p])) {
      const ChainAt from = *at;
      std::vector<Wire*>& chain = chains_[from.chain];
      const size_t want =
          from.index + static_cast<size_t>(latest_stage(nodes_[p]) - w->clock_delay);
      // The shared chains add copies of their own: they extend the chain as well.
      while (chain.size() <= want && chain.back()->delaied_wire) {
        Wire* next = chain.back()->delaied_wire;
        chain_at_.emplace(next, {from.chain, static_cast<uint32_t>(chain.size())});
        chain.push_back(next);
      }
      timing_.move_reader(r, w, chain[std::min(want, chain.size() - 1)]);
      return;
    }
  }
  // Wires without a copy get one now: noted to extend the chains.
  uncopied_.clear();
  for (const InsRegItem& item : ins_regs_)
    if (item.mod_wire && item.mod_wire->_wire && !item.mod_wire->_wire->delaied_wire)
      uncopied_.push_back(item.mod_wire->_wire);
  timing_.insert_reg(ins_regs_, list_);
  note_copies();
}

void TimingSchedule::run() {
  for (Node* node : nodes_)
    node->_logic_delay = timing_.delay_of(node);
  for (uint32_t p = ready_.next(0); p != kNone; p = ready_.next(0)) {
    // One pass: the ready nodes in order, up to the first that requests registers.
    while (p != kNone) {
      ins_regs_.clear();
      const Timing::Attempt done = timing_.attempt(nodes_[p], modules_[p], ins_regs_, list_);
      if (done == Timing::Attempt::kPlaced) {
        ready_.erase(p);
        wake(nodes_[p]->_left_wire);
        p = ready_.next(uint64_t{p} + 1);
        continue;
      }
      if (done == Timing::Attempt::kNotReady) {
        // Not expected of a node whose operands are available; a pass would skip it on
        // every try, so it leaves the schedule unless it waits for an operand.
        ready_.erase(p);
        wait_or_ready(p, 0, false);
        p = ready_.next(uint64_t{p} + 1);
        continue;
      }
      request(p, done == Timing::Attempt::kAligned);
      // A copy made by an earlier run may not be placed yet: the node waits for it.
      ready_.erase(p);
      wait_or_ready(p, 0);
      break;
    }
  }
}

namespace {

// Takes the references noted by move_reader out of the readers of the wires they left,
// keeping the order of the others: the lists end as the moves one by one leave them, as
// no reference comes back to a wire it left.
void drop_stale_readers(std::vector<std::pair<Wire*, ModWire*>>& stale) {
  std::sort(stale.begin(), stale.end(), [](const auto& a, const auto& b) {
    return std::less<const Wire*>()(a.first, b.first);
  });
  std::vector<const ModWire*> gone;
  for (size_t i = 0; i < stale.size();) {
    Wire* w = stale[i].first;
    gone.clear();
    for (; i < stale.size() && stale[i].first == w; ++i)
      gone.push_back(stale[i].second);
    std::sort(gone.begin(), gone.end(), std::less<const ModWire*>());
    ReaderList& dests = w->dests;
    dests.erase(std::remove_if(dests.begin(), dests.end(),
                               [&gone](const ModWire* mw) {
                                 return std::binary_search(gone.begin(), gone.end(), mw,
                                                           std::less<const ModWire*>());
                               }),
                dests.end());
  }
  stale.clear();
}

} // namespace

bool Timing::run_scheduled(Module* entry, IndentedList* list) {
  TimingSchedule schedule(*this, list);
  if (!schedule.prepare(entry))
    return false;
  std::vector<std::pair<Wire*, ModWire*>> stale;
  stale_readers_ = &stale;
  schedule.run();
  stale_readers_ = nullptr;
  drop_stale_readers(stale);
  TimingSchedule::carry_all(entry);
  return true;
}

} // namespace vlm
