// Value properties of entry inputs from "#inport" lines.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vlm {

class Link;
class Module;
class Errors;
class CompileCommons;

// Reads an "#inport" directive (tokens of the line, properties from index `idx` + 1 on):
// appends a new link to commons.inlinks. Messages go to `compile_errors`, and the
// missing-name message to the module's error list.
void set_external_inlink(const std::vector<std::string>& tokens, int32_t idx,
                         CompileCommons& commons, Module* module, int32_t ln,
                         Errors* compile_errors);
void set_link_prop(Link* link, const std::vector<std::string>& tokens, int32_t idx, int32_t lno,
                   Errors* compile_errors);
int32_t check_const(const std::vector<std::string>& tokens, int32_t idx, int32_t lno,
                    Errors* compile_errors);

} // namespace vlm
