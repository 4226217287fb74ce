// A table of facts a pass keeps about wires or nodes, one entry per object the pass meets,
// found through the object's `pass_slot` without any hashing. The entries lie in the order
// the pass met the objects, so a walk through the netlist finds its entries close together.
//
// `pass_slot` only points into the table that set it last: an entry counts as the object's
// only when it names the object, so a slot left by an earlier pass (or another compile)
// finds nothing. One table per kind of object may be in use at a time (checked in debug
// builds); a second one would take the slots over and the first would meet its objects as
// new.
#pragma once

#include <cassert>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

namespace vlm {

// The tables of one kind of object in use by this thread (compiles on other threads have
// objects of their own).
template <class Object> struct SlotTablesInUse { static inline thread_local int count = 0; };

template <class Object, class Value> class SlotTable {
public:
  SlotTable() {
    assert(SlotTablesInUse<Object>::count == 0 && "one table per kind of object at a time");
    ++SlotTablesInUse<Object>::count;
  }
  ~SlotTable() { --SlotTablesInUse<Object>::count; }
  SlotTable(const SlotTable&) = delete;
  SlotTable& operator=(const SlotTable&) = delete;

  std::size_t size() const { return entries_.size(); }
  void reserve(std::size_t n) { entries_.reserve(n); }
  // Forgets every entry and keeps the room (a pass reusing the table from module to module).
  void clear() { entries_.clear(); }

  // The value of `object`, or nullptr when the table has no entry for it.
  Value* find(const Object* object) {
    if (!object)
      return nullptr;
    const std::uint32_t slot = object->pass_slot;
    return slot < entries_.size() && entries_[slot].first == object ? &entries_[slot].second
                                                                    : nullptr;
  }
  const Value* find(const Object* object) const {
    return const_cast<SlotTable*>(this)->find(object);
  }
  bool contains(const Object* object) const { return find(object) != nullptr; }

  // The value of `object`, made from `value` when new (second: true then); an absent
  // object has no entry. The pointer stays valid until the next new entry.
  std::pair<Value*, bool> try_emplace(const Object* object, Value value = Value()) {
    if (Value* found = find(object))
      return {found, false};
    if (!object)
      return {nullptr, false};
    assert(entries_.size() < std::numeric_limits<std::uint32_t>::max());
    object->pass_slot = static_cast<std::uint32_t>(entries_.size());
    entries_.emplace_back(object, std::move(value));
    return {&entries_.back().second, true};
  }

  // The entries (object, value) in the order they were made.
  auto begin() { return entries_.begin(); }
  auto end() { return entries_.end(); }

private:
  std::vector<std::pair<const Object*, Value>> entries_;
};

} // namespace vlm
