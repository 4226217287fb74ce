// The per-compile store. Every object of one compile (procedures, variables, terms,
// links, wires, operand references, nodes, modules, ...) is made here with `make` and
// lives until `clear`, which the next compile calls. Objects point at each other with
// plain non-owning pointers; nothing is ever freed during a compile, so a pass that
// "removes" a node only takes it out of its module's list.
#pragma once

#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

namespace vlm {

class Arena {
public:
  Arena() = default;
  Arena(const Arena&) = delete;
  Arena& operator=(const Arena&) = delete;
  ~Arena() { clear(); }

  template <class T, class... Args> T* make(Args&&... args) {
    auto holder = std::make_unique<Holder<T>>(std::forward<Args>(args)...);
    T* obj = &holder->obj;
    slots_.push_back(std::move(holder));
    return obj;
  }

  // Destroys every object, newest first.
  void clear() {
    while (!slots_.empty())
      slots_.pop_back();
  }

  std::size_t size() const { return slots_.size(); }

private:
  struct Slot {
    virtual ~Slot() = default;
  };
  template <class T> struct Holder final : Slot {
    template <class... Args> explicit Holder(Args&&... args) : obj(std::forward<Args>(args)...) {}
    T obj;
  };
  std::vector<std::unique_ptr<Slot>> slots_;
};

} // namespace vlm
