// Delayed copies of values shared across module boundaries, for the register insertion of
// the timing pass.
//
// A value is defined once: by a node, or as an input of the entry module. Port pairs carry
// it unchanged into sub-modules and out of them, so the wires of several modules may hold
// it, and readers in any of them may need it some clocks later (a procedure called many
// times reads a shared input at every call, each call at a later stage).
//
// Transformations:
//   - the registers that delay a value form one chain in the module where the value is
//     defined: the value one clock later, two clocks later, and so on, each register a copy
//     of the one before ("{0}_t{1}a" after the defining wire). A plain copy (a let node of
//     the whole wire) defines nothing new: its value is defined where the copied one is;
//   - a reader in another module gets the register of the stage it needs (a tap) through a
//     new port pair at each module boundary on the way: down through input pairs, up
//     through output pairs, the way the value itself travels. Each module receives a tap
//     once, whatever the number of its readers; the wire that carries it is named as the
//     reader's own copy would have been ("{0}_t{1}a" after the reader's wire);
//   - at the end of a run, the taps and chain registers of the run that nothing reads any
//     more (a reader that took a tap and then needed the value one clock later still) are
//     taken out again: their port pairs leave the modules and their copy nodes the lists.
// Two registers holding the same value at the same stage are thus one register, and a
// module keeps only the stages its readers read.
//
// The entry module's own ports never change: values reach it and leave it as before.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "netlist/pointer_map.h"

namespace vlm {

class Module;
class Wire;
class WirePair;

// The name of a copy of `like` of generation `gen`: "{0}_t{1}" + suffix, after like's name
// without its own copy suffix.
std::string copy_name(const Wire* like, int32_t gen, const char* suffix);
// A copy of `w` one clock later in `module`, driven by a new let node appended to the
// module's nodes and named "{0}_t{1}" + suffix after w; w's `delaied_wire` becomes the copy.
// The copy is placed (done) and carries w's delays one stage later.
Wire* make_register_copy(Wire* w, Module* module, const char* suffix);

// A plain copy of `w` in `module` at w's stage, named `name` with the generation `gen`,
// driven by a new let node appended to the module's nodes (placed): a wire of its own for a
// reader that needs one, such as an output port.
Wire* make_plain_copy(Wire* w, Module* module, const std::string& name, int32_t gen);

class DelayChains {
public:
  // The way a value comes to a reader's module, from the module where it is defined.
  struct Hop {
    Module* module;
    Wire* wire; // the wire of `module` that holds the value
  };
  struct Route {
    // The reader's module first, the defining module last; neighbours are parent and child.
    // A way out of a module and back into it is left out, so that the value may come back
    // to the reader's own module.
    std::vector<Hop> hops;
    Wire* source = nullptr; // the wire that defines the value, in the last module
    // Whether the value crossed a module boundary to the reader. False for a value defined
    // in the reader's module (through plain copies at most) and for a way the chains do not
    // cover (pairs not as the compile makes them): its copies are made where the reader is.
    bool crossed = false;
  };

  // Starts a run over the module tree of `entry`. Without an entry nothing crosses.
  void start(Module* entry);
  // The way w's value comes into `module` (w is a wire of it). The route stays valid until
  // the next call.
  const Route& route(Wire* w, Module* module);
  // The wire of the route's first module that holds its value `stages` (>= 1) clocks later:
  // a register of the defining module's chain, or the tap of one. `made` (when given) tells
  // whether that wire is new.
  Wire* tap(const Route& route, int32_t stages, const char* suffix, bool* made = nullptr);
  // Takes out the taps and registers of this run that nothing reads: needs every wire's
  // readers up to date.
  void drop_unread();

private:
  // The route of a value whose copies are made where the reader is.
  const Route& not_covered(Wire* w, Module* module);
  // The wire `stages` clocks after `source` in the chain of `module` (source's module),
  // made as needed.
  Wire* chain_wire(Wire* source, Module* module, int32_t stages, const char* suffix, bool* made);
  // A new wire of `to` holding `from`'s value (a wire of `from_module`, parent or child of
  // `to`) through a new port pair, named after `like` (the wire of `to` on the route)
  // `stages` generations on.
  Wire* new_tap(Wire* from, Module* from_module, Module* to, const Wire* like, int32_t stages,
                const char* suffix);

  struct ChainAt {
    size_t chain;
    size_t index;
  };
  struct TapKey {
    const Module* module;
    const Wire* value; // the chain register whose value the tap holds
    bool operator==(const TapKey&) const = default;
  };
  struct TapKeyHash {
    size_t operator()(const TapKey& k) const {
      return std::hash<const void*>()(k.module) * 31 + std::hash<const void*>()(k.value);
    }
  };

  // A register or tap of this run, with the module whose lists hold its node or pair.
  struct Made {
    Wire* wire;
    Module* module;
  };

  Module* entry_ = nullptr;
  // The pairs of the modules below the entry, each with the module whose list holds it.
  PointerMap<const WirePair*, Module*> pair_child_;
  Route route_;
  // The chains of this run: a value, its copy one clock later, and so on, all in the module
  // of the value.
  std::vector<std::vector<Wire*>> chains_;
  PointerMap<const Wire*, ChainAt> chain_at_;
  // The taps by module and value, so that each module receives a value once.
  std::unordered_map<TapKey, Wire*, TapKeyHash> taps_;
  // Every register and tap this run made, in the order made.
  std::vector<Made> made_;
};

} // namespace vlm
