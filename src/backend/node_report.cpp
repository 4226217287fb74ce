// The node view: per module a "module" line, then one line per node with its expression
// and the range of the wire it assigns, then the sub-modules one level deeper.

#include <utility>
#include <vector>

#include "backend/cleanup.h"
#include "netlist/module.h"
#include "netlist/wire.h"

namespace vlm {

std::string node_report(const Module* module, int32_t level) {
  std::string out;
  node_report(module, level, out);
  return out;
}

void node_report(const Module* module, int32_t level, std::string& out, IndentedList* log) {
  std::vector<std::pair<const Module*, int32_t>> pending;
  if (module)
    pending.emplace_back(module, level);
  while (!pending.empty()) {
    auto [m, k] = pending.back();
    pending.pop_back();
    out += Uty::space_str(k) + "module " + m->_name + "\r\n";
    const std::string indent = Uty::space_str(k + 1);
    IndentedList* module_log = m->_list && log ? log : m->_list;
    for (const Node* node : m->_nodes) {
      const Wire* left = node ? node->_left_wire : nullptr;
      if (!left)
        continue;
      out += indent;
      out += left->name;
      out += " = ";
      node->append_eq(out, left->width(), left->sd(), m->_eiviron, module_log);
      out += "\t// ";
      left->append_range(out);
      out += "\r\n";
    }
    for (auto it = m->_modules.rbegin(); it != m->_modules.rend(); ++it)
      if (*it)
        pending.emplace_back(*it, k + 1);
  }
}

} // namespace vlm
