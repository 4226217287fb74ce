// Lookup tables keyed by netlist objects (wires, nodes, modules). A pass over a netlist of a
// million wires asks such a table millions of times; these keep every entry in one array
// (open addressing, linear probing, the table doubled at half load), so an entry costs no
// allocation of its own and a lookup mostly one memory access. They have no iteration: what
// a pass writes never depends on the addresses of objects.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>
#include <vector>

namespace vlm {

template <class Key, class Value> class PointerMap {
  static_assert(std::is_pointer_v<Key>, "keyed by object addresses");

public:
  explicit PointerMap(std::size_t expected = 0) { reserve(expected); }

  std::size_t size() const { return count_ + (has_null_ ? 1 : 0); }

  // Room for `expected` entries without growing.
  void reserve(std::size_t expected) {
    std::size_t capacity = kMinCapacity;
    while (capacity < 2 * expected)
      capacity *= 2;
    if (capacity > slots_.size())
      rehash(capacity);
  }

  // The value of `key`, or nullptr when absent.
  Value* find(Key key) {
    if (!key)
      return has_null_ ? &null_value_ : nullptr;
    if (slots_.empty())
      return nullptr;
    for (std::size_t i = home(key);; i = (i + 1) & mask_) {
      Slot& s = slots_[i];
      if (s.key == key)
        return &s.value;
      if (!s.key)
        return nullptr;
    }
  }
  const Value* find(Key key) const { return const_cast<PointerMap*>(this)->find(key); }
  bool contains(Key key) const { return find(key) != nullptr; }

  // The value of `key`, made from `value` when the key is new (second: true then). The
  // pointer stays valid until the next insertion of a new key.
  std::pair<Value*, bool> try_emplace(Key key, Value value = Value()) {
    if (!key) {
      const bool made = !has_null_;
      if (made)
        null_value_ = std::move(value);
      has_null_ = true;
      return {&null_value_, made};
    }
    if (2 * (count_ + 1) > slots_.size())
      rehash(slots_.empty() ? kMinCapacity : 2 * slots_.size());
    for (std::size_t i = home(key);; i = (i + 1) & mask_) {
      Slot& s = slots_[i];
      if (s.key == key)
        return {&s.value, false};
      if (!s.key) {
        s.key = key;
        s.value = std::move(value);
        ++count_;
        return {&s.value, true};
      }
    }
  }
  Value& operator[](Key key) { return *try_emplace(key).first; }

private:
  static constexpr std::size_t kMinCapacity = 16;

  struct Slot {
    Key key = nullptr;
    Value value = Value();
  };

  // Fibonacci hashing: the product's high bits spread addresses that differ only in their
  // low bits (objects allocated one after another) over the whole table.
  std::size_t home(Key key) const {
    const auto bits = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(key));
    return static_cast<std::size_t>((bits * 0x9E3779B97F4A7C15ull) >> shift_);
  }

  void rehash(std::size_t capacity) {
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(capacity, Slot());
    mask_ = capacity - 1;
    shift_ = 64;
    for (std::size_t c = capacity; c > 1; c /= 2)
      --shift_;
    for (Slot& s : old) {
      if (!s.key)
        continue;
      std::size_t i = home(s.key);
      while (slots_[i].key)
        i = (i + 1) & mask_;
      slots_[i] = std::move(s);
    }
  }

  std::vector<Slot> slots_;
  std::size_t count_ = 0; // keys other than nullptr
  std::size_t mask_ = 0;
  unsigned shift_ = 64;
  Value null_value_ = Value();
  bool has_null_ = false;
};

// A set of objects, for membership only.
template <class Key> class PointerSet {
public:
  explicit PointerSet(std::size_t expected = 0) : map_(expected) {}
  std::size_t size() const { return map_.size(); }
  void reserve(std::size_t expected) { map_.reserve(expected); }
  // True when `key` was not in the set before.
  bool insert(Key key) { return map_.try_emplace(key, true).second; }
  bool contains(Key key) const { return map_.contains(key); }

private:
  PointerMap<Key, bool> map_;
};

} // namespace vlm
