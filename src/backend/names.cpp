// Distinct Verilog names within every module of a tree. The front end lets the user name
// links freely (only Verilog keywords and the allocator's own "_var{n}" are refused), and
// the generators name their wires, instances and the clock by fixed patterns ("tmp{n}",
// "u{id}", "clock", "{name}_t{n}a", ...). Where a pattern meets a name the design already
// uses, the generated name gives way; the ports are not renamed, except a sub-module's port
// that repeats the name of another port of its module (the timing command adds ports).
#include "backend/names.h"

#include <algorithm>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "netlist/module.h"
#include "netlist/slot_table.h"
#include "netlist/wire.h"

namespace vlm {
namespace {

// The names taken in one module: views of the names where they live, in one open-addressed
// table kept from module to module (only the part one module needs is cleared, so that a
// small module after a large one costs little).
class TakenNames {
public:
  // Forgets the names of the last module and makes room for about `expected` names.
  void start(size_t expected) {
    size_t capacity = kMinCapacity;
    while (capacity < 2 * expected)
      capacity *= 2;
    use(capacity);
    count_ = 0;
  }

  bool contains(std::string_view name) const { return slots_[find(name)].data() != nullptr; }

  // True when `name` was not taken before.
  bool insert(std::string_view name) {
    size_t i = find(name);
    if (slots_[i].data())
      return false;
    if (2 * (count_ + 1) > capacity_) {
      grow();
      i = find(name);
    }
    slots_[i] = name;
    ++count_;
    return true;
  }

private:
  static constexpr size_t kMinCapacity = 16;

  // The slot of `name`, or the empty slot where it would go. An empty slot holds a view
  // without data (a name, even an empty one, always has data).
  size_t find(std::string_view name) const {
    for (size_t i = std::hash<std::string_view>()(name) & (capacity_ - 1);;
         i = (i + 1) & (capacity_ - 1))
      if (!slots_[i].data() || slots_[i] == name)
        return i;
  }

  void use(size_t capacity) {
    if (slots_.size() < capacity)
      slots_.resize(capacity);
    std::fill_n(slots_.begin(), capacity, std::string_view());
    capacity_ = capacity;
  }

  void grow() {
    std::vector<std::string_view> names;
    names.reserve(count_);
    for (size_t i = 0; i < capacity_; ++i)
      if (slots_[i].data())
        names.push_back(slots_[i]);
    use(2 * capacity_);
    for (std::string_view name : names)
      slots_[find(name)] = name;
  }

  std::vector<std::string_view> slots_;
  size_t capacity_ = 0;
  size_t count_ = 0;
};

// The first of "{name}_1", "{name}_2", ... that is not taken.
std::string free_name(const std::string& name, const TakenNames& taken) {
  for (int n = 1;; ++n) {
    std::string candidate = name + "_" + std::to_string(n);
    if (!taken.contains(candidate))
      return candidate;
  }
}

// The names of the modules of a tree, one module at a time; the tables are kept from
// module to module.
class NameChecker {
public:
  // The names of one module; its sub-modules take theirs when their turn comes. The set of
  // taken names holds views of the names where they live (the wires, the module's clock,
  // the instances), none of which changes once taken; the default instance names live in
  // `instance_names_`.
  // `keep_ports`: the module's ports keep their names whatever they are (the entry's, which
  // the outside sees); a sub-module's port that repeats the name of one before it takes a
  // free name (its instance connects it by the name it has when written).
  void make_module_names_distinct(Module* module, bool keep_ports) {
    TakenNames& taken = taken_;
    SlotTable<Wire, bool>& named = named_;
    named.clear();
    instance_names_.clear();
    taken.start(module->_inports.size() + module->_outports.size() + module->_nodes.size() +
                2 * module->_modules.size() + 1);
    for (const auto* ports : {&module->_inports, &module->_outports})
      for (const WirePair* pair : *ports)
        if (pair && pair->_local && named.try_emplace(pair->_local, true).second &&
            !taken.insert(pair->_local->name) && !keep_ports) {
          pair->_local->name = free_name(pair->_local->name, taken);
          taken.insert(pair->_local->name);
        }

    module->_clock_name = taken.contains("clock") ? free_name("clock", taken) : "clock";
    taken.insert(module->_clock_name);

    auto claim = [&](Wire* w) {
      if (!w || !named.try_emplace(w, true).second)
        return;
      if (!taken.insert(w->name)) {
        w->name = free_name(w->name, taken);
        taken.insert(w->name);
      }
    };
    for (Node* node : module->_nodes)
      if (node)
        claim(node->_left_wire);
    for (Module* sub : module->_modules)
      if (sub)
        for (WirePair* pair : sub->_outports)
          if (pair)
            claim(pair->_external);

    for (Module* sub : module->_modules) {
      if (!sub)
        continue;
      const std::string& instance = instance_names_.emplace_back("u" + std::to_string(sub->_id));
      sub->_instance_name = taken.contains(instance) ? free_name(instance, taken) : "";
      taken.insert(sub->_instance_name.empty() ? instance : sub->_instance_name);
    }
  }

private:
  TakenNames taken_;
  SlotTable<Wire, bool> named_;
  std::deque<std::string> instance_names_;
};

} // namespace

void make_names_distinct(Module* module) {
  NameChecker checker;
  for_each_module(module, [&checker, module](Module* m) {
    checker.make_module_names_distinct(m, m == module);
  });
}

} // namespace vlm
