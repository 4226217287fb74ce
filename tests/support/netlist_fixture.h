// Small netlists built by hand for the tests. NetlistFixture holds what every module
// needs (an arena, the module log, the settings and the error list) and the queries the
// test folders share; each folder's fixture extends it with its own modules and helpers.
// The free helpers make ports the way the generators make them and count nodes.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "netlist/module.h"
#include "netlist/uty.h"
#include "netlist/verify.h"
#include "netlist/wire.h"
#include "workbench/arena.h"
#include "workbench/eiviron.h"
#include "workbench/messages.h"

namespace vlm::test {

// An input of `m`: a local wire fed through an input pair from `external`, a wire of the
// parent module. When no external wire is given one is made there, named "ext_" + name,
// with the given range and bias.
inline Wire* add_input(Module* m, const std::string& name, int64_t minimum, int64_t maximum,
                       int64_t bias = 0, Wire* external = nullptr, bool certain = true) {
  if (!external)
    external = m->arena().make<Wire>("ext_" + name, certain, minimum, maximum, bias, m->_parent);
  Wire* local = m->arena().make<Wire>(name, certain, m);
  m->add_inport(external, local);
  return local;
}

// Makes `local` an output of `m` into `external`, a wire of the parent module; when none
// is given one is made there, named "ext_" + the local name. Returns the external wire.
inline Wire* add_output(Module* m, Wire* local, Wire* external = nullptr) {
  if (!external)
    external = m->arena().make<Wire>("ext_" + local->name, m->_parent);
  m->add_outport(external, local);
  return external;
}

// Counts the module's nodes of one operation code.
inline int count_ope(const Module* m, int32_t ope) {
  int n = 0;
  for (const Node* node : m->_nodes)
    n += node->_ope == ope ? 1 : 0;
  return n;
}

// The node of `m` that drives a wire of this name, or nullptr.
inline Node* node_driving(const Module* m, const std::string& name) {
  for (Node* n : m->_nodes)
    if (n->_left_wire && n->_left_wire->name == name)
      return n;
  return nullptr;
}

// The wire of this name that a node of `m` drives, or nullptr.
inline Wire* driven(const Module* m, const std::string& name) {
  Node* n = node_driving(m, name);
  return n ? n->_left_wire : nullptr;
}

// How many lines of the log contain `part`.
inline int count_lines(const IndentedList& list, const std::string& part) {
  int n = 0;
  for (const IntStr& line : list.list)
    n += line.str.find(part) != std::string::npos ? 1 : 0;
  return n;
}

class NetlistFixture : public ::testing::Test {
protected:
  // Every test numbers its modules from 0.
  NetlistFixture() { Uty::reset_module_id(); }

  // A module below `parent` that logs into `log`; without a parent, a root with this
  // fixture's arena.
  Module* make_module(const std::string& name, Module* parent, int32_t ln = -1) {
    return arena.make<Module>(name, parent, &log, &env, &errors, ln, parent ? nullptr : &arena);
  }
  // The root holder "_dummy" in which a compile keeps the entry's external wires. It is
  // module number 0 and the first module made below it number 1.
  Module* make_root() { return root = make_module("_dummy", nullptr); }
  // The root holder as a compile makes it: module numbers start again after it, so the
  // first module made below it is number 0.
  Module* make_compile_root() {
    make_root();
    Uty::reset_module_id();
    return root;
  }

  // A wire of `m` with a range and bias.
  Wire* wire(Module* m, const std::string& name, int64_t minimum, int64_t maximum, int64_t bias = 0,
             bool certain = true) {
    return arena.make<Wire>(name, certain, minimum, maximum, bias, m);
  }

  // The module log: lines containing `part`, a line that is exactly `text`, the last line.
  int log_count(const std::string& part) const { return count_lines(log, part); }
  bool logged(const std::string& text) const {
    for (const IntStr& line : log.list)
      if (line.str == text)
        return true;
    return false;
  }
  std::string last_log() const { return log.list.empty() ? std::string() : log.list.back().str; }
  std::string log_text() const { return log.report(); }

  // The netlist below `m` is consistent: no wire driven twice, no dangling operand, ...
  void expect_consistent(const Module* m) const {
    std::vector<std::string> problems = verify_netlist(m);
    EXPECT_TRUE(problems.empty()) << ::testing::PrintToString(problems);
  }

  Arena arena;
  IndentedList log; // the module log of the builders
  Errors errors;
  Eiviron env;
  Module* root = nullptr;
};

// The builder tests: the root holder (number 0) with the module "top" (number 1) below
// it, in which the test calls the builders. Every builder must leave a consistent
// netlist: no wire driven twice, no dangling operand.
class BuilderFixture : public NetlistFixture {
protected:
  // `line` is the source line the modules report in their messages.
  explicit BuilderFixture(int32_t line = 0) : line_(line) {}

  void SetUp() override {
    make_root();
    m = fresh();
  }
  void TearDown() override { expect_consistent(root); }

  // Another module "top" below the root.
  Module* fresh() { return make_module("top", root, line_); }

  Module* m = nullptr;

private:
  int32_t line_;
};

} // namespace vlm::test
