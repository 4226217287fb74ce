// Port builders: input and output pairs between a module and its parent, and the links
// that carry a value (mantissa, exponent and flags) across the boundary.
#include <string>

#include "graph/link.h"
#include "netlist/module.h"
#include "workbench/messages.h"

namespace vlm {

namespace {

std::string link_name(const Link* link) {
  return link ? link->name() : std::string("null");
}

} // namespace

WirePair* Module::add_inport(Wire* external, Wire* local) {
  WirePair* pair = arena().make<WirePair>(true);
  if (local)
    local->copy(external);
  pair->_external = external;
  if (external)
    external->outports.push_back(pair);
  pair->_local = local;
  if (local)
    local->inport = pair;
  _inports.push_back(pair);
  return pair;
}

WirePair* Module::add_outport(Wire* external, Wire* local) {
  WirePair* pair = arena().make<WirePair>(false);
  if (external)
    external->copy(local);
  pair->_local = local;
  if (local)
    local->outports.push_back(pair);
  pair->_external = external;
  if (external)
    external->inport = pair;
  _outports.push_back(pair);
  return pair;
}

Link* Module::make_inlink(const std::string& name, Link* external) {
  if (!external || !external->man) {
    add_log("*** error(local_link): external link is nullptr. module(" + _name + "), name(" + name +
            ")");
    return nullptr;
  }
  Link* local = Link::create(name, this);
  local->set_certain(external->certain());
  local->set_guaranteed_bits(external->guaranteed_bits());
  add_inport(external->man, local->man); // the mantissa properties
  for (const LinkOptionalWire& opt : kLinkOptionalWires) {
    Wire* ext = external->*opt.field;
    if (!ext)
      continue;
    Wire* w =
        arena().make<Wire>(name + opt.suffix, true, ext->minimum, ext->maximum, ext->bias, this);
    local->*opt.field = w;
    add_inport(ext, w);
  }
  return local;
}

namespace {

// Connects a module's local result link to the external link. The list form leaves out
// optional wires that are the constant 0 and marks the external link specified; the
// division form connects every optional wire and leaves `specified` alone.
void connect_outlink(Module* m, Link* external, Link* local, IndentedList* msgs, bool list_form) {
  auto say = [msgs](const std::string& msg) {
    if (msgs)
      msgs->Add(msg);
  };
  if (!external && !local) {
    say("*** error(set_outlink): both link is nullptr. module(" + m->_name + ")");
    return;
  }
  if (!external || !external->man) {
    say("*** error(set_outlink): external link is nullptr. module(" + m->_name + "), local(" +
        link_name(local) + ")");
    return;
  }
  if (!local || !local->man) {
    say("*** error(set_outlink): local link is nullptr. module(" + m->_name + "), external(" +
        link_name(external) + ")");
    return;
  }
  external->set_certain(local->certain());
  m->add_outport(external->man, local->man); // the mantissa properties
  if (list_form)
    external->specified = true;
  for (const LinkOptionalWire& opt : kLinkOptionalWires) {
    Wire* lw = local->*opt.field;
    if (!lw)
      continue;
    if (list_form && lw->width() == 0 && lw->bias == 0)
      continue;
    Wire*& ew = external->*opt.field;
    if (!ew) {
      std::string name = external->name() + opt.suffix;
      Module* owner = external->man->module;
      ew = opt.is_flag
               ? m->arena().make<Wire>(name, true, 0, 1, 0, owner)
               : m->arena().make<Wire>(name, true, lw->minimum, lw->maximum, lw->bias, owner);
    }
    m->add_outport(ew, lw); // the wire takes over the local wire's properties
  }
  if (list_form) {
    external->set_certain(local->certain());
    external->specified = true;
  }
}

} // namespace

void Module::set_outlink(Link* external, Link* local, IndentedList* list) {
  connect_outlink(this, external, local, list ? list : _list, true);
}

void Module::set_outlink(Link* external, Link* local) {
  connect_outlink(this, external, local, _list, false);
}

} // namespace vlm
