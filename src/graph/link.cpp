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

bool Link::certain() const { return man ? man->certain : true; }
void Link::set_certain(bool c) {
  if (man)
    man->certain = c;
}
int32_t Link::guaranteed_bits() const { return man ? man->guaranteed_bits : 0; }
void Link::set_guaranteed_bits(int32_t bits) {
  if (man)
    man->guaranteed_bits = bits;
}
double Link::error_ratio() const { return man ? man->error_ratio : 0.0; }
void Link::set_error_ratio(double ratio) {
  if (man)
    man->error_ratio = ratio;
}

} // namespace vlm
