/*
 * Creates links whose mantissa wire lives in an arena, and forwards the certain, guaranteed-bits
 * and error-ratio properties to that mantissa wire, with fixed defaults when it is null. Copying a
 * link onto another either takes the source's name or keeps the destination's. It then copies the
 * mantissa and the optional exp, of, uf and nan wires, making any that the destination lacks in
 * the first arena found.
 */
#include "graph/link.h"

#include "netlist/module.h"
#include "netlist/wire.h"
#include "workbench/arena.h"

namespace vlm {

Link* Link::create(const std::string& name, Module* module) {
  Arena& arena = module->arena();
  Link* link = arena.make<Link>();
  link->arena = &arena;
  link->man = arena.make<Wire>(name, true, module);
  return link;
}

Link* Link::create(Arena& arena, const std::string& name) {
  Link* link = arena.make<Link>();
  link->arena = &arena;
  // With no module the mantissa wire belongs to no module, so arena_of finds optional wires' arena
  // only through the link's own arena.
  link->man = arena.make<Wire>(name, true, nullptr);
  return link;
}

std::string Link::name() const {
  if (!man)
    return "man:null";
  if (man->name.empty())
    return "man->name:null";
  return man->name;
}

void Link::set_name(const std::string& n) {
  if (man)
    man->name = n;
}

bool Link::certain() const {
  return man ? man->certain : true;
}
void Link::set_certain(bool c) {
  if (man)
    man->certain = c;
}
int32_t Link::guaranteed_bits() const {
  return man ? man->guaranteed_bits : 0;
}
void Link::set_guaranteed_bits(int32_t bits) {
  if (man)
    man->guaranteed_bits = bits;
}
double Link::error_ratio() const {
  return man ? man->error_ratio : 0.0;
}
void Link::set_error_ratio(double ratio) {
  if (man)
    man->error_ratio = ratio;
}

namespace {

// Where optional wires made for `link` live: its own arena, else its mantissa's module's.
Arena* arena_of(const Link* link) {
  if (link->arena)
    return link->arena;
  if (link->man && link->man->module)
    return &link->man->module->arena();
  return nullptr;
}

// Shared body of copy and copy_prop. Optional wires that `dst` lacks are made in the
// module of `src`'s mantissa and named after `base`.
void copy_link(Link* dst, const Link* src, bool take_name) {
  // A null source, or copying a link onto itself, leaves the destination unchanged.
  if (!src || dst == src)
    return;
  if (take_name && src->man)
    dst->set_name(src->man->name);
  dst->set_certain(src->certain());
  dst->specified = src->specified;
  if (dst->man)
    dst->man->copy(src->man);
  // copy_prop keeps the destination's name but takes the guaranteed bits; copy takes the name and
  // does not set the guaranteed bits here.
  if (!take_name)
    dst->set_guaranteed_bits(src->guaranteed_bits());
  const std::string base = take_name ? src->name() : dst->name();
  Module* module = src->man ? src->man->module : nullptr;
  struct Optional {
    Wire* Link::*wire;
    const char* suffix;
  };
  static constexpr Optional optionals[] = {
      {&Link::exp, "_exp"}, {&Link::of, "_of"}, {&Link::uf, "_uf"}, {&Link::nan, "_nan"}};
  for (const Optional& o : optionals) {
    const Wire* from = src->*o.wire;
    if (!from)
      continue;
    Wire*& to = dst->*o.wire;
    if (!to) {
      Arena* arena = arena_of(dst);
      if (!arena)
        arena = arena_of(src);
      // When neither link yields an arena, that optional wire is skipped and the destination stays
      // without it.
      if (!arena)
        continue;
      to = arena->make<Wire>(base + o.suffix, true, module);
    }
    to->copy(from);
  }
}

} // namespace

void Link::copy(const Link* src) {
  copy_link(this, src, true);
}

void Link::copy_prop(const Link* src) {
  copy_link(this, src, false);
}

} // namespace vlm
