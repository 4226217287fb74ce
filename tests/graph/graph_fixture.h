// A compile's worth of objects for graph tests: an arena, settings, both error lists, a
// log and the holder module in which links are made; plus hand-built procedures.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "front/proc.h"
#include "graph/graph.h"
#include "graph/link.h"
#include "netlist/module.h"
#include "netlist/wire.h"
#include "workbench/arena.h"
#include "workbench/eiviron.h"
#include "workbench/messages.h"

namespace vlm::test {

class GraphFixture : public ::testing::Test {
protected:
  Arena arena;
  Eiviron env;
  Errors compile_errors;
  Errors coder_errors;
  IndentedList list;
  Module* dummy = arena.make<Module>("_dummy", nullptr, &list, &env, &coder_errors, -1, &arena);
  GraphContext ctx{dummy, &compile_errors};

  Var* var(const std::string& name, bool tmp = false) {
    Var* v = arena.make<Var>(name);
    v->is_tmp = tmp;
    return v;
  }
  std::vector<Var*> vars(std::initializer_list<const char*> names) {
    std::vector<Var*> out;
    for (const char* n : names)
      out.push_back(var(n, std::string(n).rfind("_var", 0) == 0));
    return out;
  }
  // A procedure declared under `parent` (nullptr: a top-level one).
  Proc* proc(const std::string& name, std::initializer_list<const char*> outs,
             std::initializer_list<const char*> ins, int32_t ln, Proc* parent = nullptr) {
    Proc* p = arena.make<Proc>(&arena, &env, &compile_errors, &list, ln);
    p->name = name;
    p->outports = vars(outs);
    p->inports = vars(ins);
    p->parent = parent;
    if (parent)
      parent->children.push_back(p);
    return p;
  }
  // A call "outs = name(ins)" at line `ln`.
  void call(Proc* p, const std::string& name, std::initializer_list<const char*> outs,
            std::initializer_list<const char*> ins, int32_t ln) {
    AllocProc* c = arena.make<AllocProc>();
    c->name = name;
    c->outvars = vars(outs);
    c->invars = vars(ins);
    c->ln = ln;
    p->alloc_procs.push_back(c);
  }

  // Messages as "line: text".
  static std::vector<std::string> messages(const Errors& e) {
    std::vector<std::string> out;
    for (const IntStr& m : e.err_msgs)
      out.push_back(std::to_string(m.level) + ": " + m.str);
    return out;
  }
};

} // namespace vlm::test
