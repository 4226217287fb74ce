// The func view: for every procedure instance a header "name.outputs(inputs)", then one
// line "outputs = function(inputs)" per instance inside it (" : standard" for standard
// functions), then the blocks of the nested procedure instances, one level deeper.
// "inport" and "outport" instances are the procedure's own ports and are not listed.
#include <string>
#include <vector>

#include "graph/graph.h"

namespace vlm {

namespace {

void indent(std::string& out, int32_t level) {
  for (int32_t i = 0; i < level; ++i)
    out += "  ";
}

std::string port_name(const Port* port, bool link_name) {
  if (!link_name)
    return port->name;
  return port->link ? port->link->name() : "this:null";
}

// Always parenthesised: "(a, b)", "()".
void port_list(std::string& out, const std::vector<Port*>& ports, bool link_names) {
  out += '(';
  for (size_t i = 0; i < ports.size(); ++i) {
    if (i)
      out += ", ";
    out += port_name(ports[i], link_names);
  }
  out += ')';
}

// "(a, b)"; one name alone; "" for none.
void output_list(std::string& out, const std::vector<Port*>& ports, bool link_names) {
  if (ports.size() == 1)
    out += port_name(ports[0], link_names);
  else if (!ports.empty())
    port_list(out, ports, link_names);
}

bool is_port_func(const Func* f) {
  return f->name == "inport" || f->name == "outport";
}

void list_into(std::string& out, const Func* func, int32_t level) {
  if (!func || is_port_func(func) || func->funcs.empty())
    return;
  if (level != 0)
    out += "\r\n";
  indent(out, level);
  out += func->name;
  out += '.';
  output_list(out, func->outports, false);
  port_list(out, func->inports, false);
  out += "\r\n";
  for (const Func* g : func->funcs) {
    if (!g || is_port_func(g))
      continue;
    indent(out, level + 1);
    output_list(out, g->outports, true);
    out += " = ";
    out += g->name;
    port_list(out, g->inports, true);
    if (g->funcs.empty())
      out += " : standard";
    out += "\r\n";
  }
  for (const Func* g : func->funcs)
    if (g && !is_port_func(g))
      list_into(out, g, level + 1);
}

} // namespace

std::string list_func(const Func* func, int32_t level) {
  std::string out;
  list_into(out, func, level);
  return out;
}

} // namespace vlm
