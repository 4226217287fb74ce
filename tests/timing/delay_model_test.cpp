// The delay model in nanoseconds: its built-in iCE40 HX table against the place and route
// results it was fitted to (data/fpga/), the shape of each cost over widths, and how costs
// add up along a path (logic merging into LUT levels, adders overlapping on the carry
// chain, operand modifications).
#include "timing/delay_model.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "netlist/module.h"
#include "support/netlist_fixture.h"

namespace vlm::test {
namespace {

std::string data_file(const std::string& name) {
  return std::string(VELMORA_SOURCE_DIR) + "/data/fpga/" + name;
}

// One measured design of the calibration: operation, widths and the median critical path.
struct Measured {
  std::string op;
  int32_t w = 0;
  int32_t w2 = 0;
  double path_ns = 0.0;
};

// The "key value" lines of a fit file.
std::map<std::string, double> read_fit(const std::string& file) {
  std::map<std::string, double> values;
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#')
      continue;
    std::stringstream s(line);
    std::string key;
    double value = 0.0;
    if (s >> key >> value)
      values[key] = value;
  }
  return values;
}

const DeviceDelays& ice40() {
  const DeviceDelays* d = find_device("ice40-hx");
  EXPECT_NE(d, nullptr);
  return *d;
}

// The iCE40 HX table as the compact calibration designs see it: no routing allowance.
const DeviceDelays& compact_ice40() {
  static const DeviceDelays compact = [] {
    DeviceDelays d = ice40();
    d.route = 0.0;
    return d;
  }();
  return compact;
}

// The rows of a CSV file after its header, split at the commas.
std::vector<std::vector<std::string>> read_rows(const std::string& file) {
  std::vector<std::vector<std::string>> rows;
  std::ifstream in(file);
  std::string line;
  std::getline(in, line);
  while (std::getline(in, line)) {
    std::vector<std::string>& f = rows.emplace_back();
    std::stringstream s(line);
    std::string cell;
    while (std::getline(s, cell, ','))
      f.push_back(cell);
  }
  return rows;
}

std::vector<Measured> read_calibration(const std::string& file) {
  std::vector<Measured> rows;
  for (const std::vector<std::string>& f : read_rows(file))
    if (f.size() >= 8 && f[7] != "-")
      rows.push_back({f[1], std::stoi(f[2]), std::stoi(f[3]), std::stod(f[7])});
  return rows;
}

// Netlists of single operations and short paths, built as the generators build them, with
// the arrival at each wire kept beside it.
class DelayModelTest : public NetlistFixture {
protected:
  DelayModelTest() { m = make_module("top", make_root()); }

  // A signed input of w bits (a path start), or an unsigned flag for w = 1.
  Wire* input(const std::string& name, int32_t w) {
    EXPECT_LE(w, 64);
    const int64_t top = w >= 64 ? std::numeric_limits<int64_t>::max() : (int64_t{1} << (w - 1)) - 1;
    Wire* x = w == 1 ? wire(m, name, 0, 1) : wire(m, name, -top - 1, top);
    at[x] = PathDelay{};
    return x;
  }
  // A signed result wire of w bits (unsigned for w = 1).
  Wire* result(const std::string& name, int32_t w) { return input(name, w); }

  // The node's arrival from its operands' arrivals, remembered at its left wire.
  PathDelay place(Node* node) {
    std::vector<PathDelay> ops;
    for (const ModWire* mw : node->_right_wires)
      ops.push_back(mw->_wire && at.count(mw->_wire) ? at[mw->_wire] : PathDelay{});
    PathDelay out = model.through(*node, ops);
    at[node->_left_wire] = out;
    return out;
  }
  PathDelay op2(int32_t ope, Wire* left, ModWire* a, ModWire* b) {
    return place(m->mod_node(ope, left, a, b));
  }

  // The calibration design of one measured row, as nodes; returns the arrival at its output.
  PathDelay calibration_design(const Measured& r) {
    const int32_t w = r.w;
    if (r.op == "reg")
      return place(m->mod_node(kOpeLet, result("y", w), m->mod_wire(input("a", w))));
    if (r.op == "add" || r.op == "sub")
      return op2(r.op == "add" ? kOpeAdd : kOpeSub, result("y", w + 1), m->mod_wire(input("a", w)),
                 m->mod_wire(input("b", w)));
    if (r.op == "add2" || r.op == "add3") {
      const int k = r.op[3] - '0';
      Wire* prev = input("a", w);
      PathDelay out;
      for (int i = 1; i <= k; ++i) {
        Wire* sum = result("s" + std::to_string(i), w + i);
        out = op2(kOpeAdd, sum, m->mod_wire(prev), m->mod_wire(input("b" + std::to_string(i), w)));
        prev = sum;
      }
      return out;
    }
    if (r.op == "shadd") {
      Wire* a = input("a", w);
      return op2(kOpeAdd, result("y", w + 3), m->mod_wire(a, 0, 3), m->mod_wire(a));
    }
    if (r.op == "and" || r.op == "exor")
      return op2(r.op == "and" ? kOpeAnd : kOpeExor, result("y", w), m->mod_wire(input("a", w)),
                 m->mod_wire(input("b", w)));
    if (r.op == "ror" || r.op == "rxor") {
      ModWire* a = m->mod_wire(input("a", w));
      r.op == "ror" ? a->set_redor() : a->set_redexor();
      return place(m->mod_node(kOpeLet, result("y", 1), a));
    }
    if (r.op.rfind("mpx", 0) == 0) {
      const int k = r.op.size() > 3 ? r.op[3] - '0' : 1;
      Wire* prev = input("a", w);
      PathDelay out;
      for (int i = 1; i <= k; ++i) {
        Wire* selected = result("m" + std::to_string(i), w);
        out = place(m->mod_node(kOpeMpx, selected, m->mod_wire(input("s" + std::to_string(i), 1)),
                                m->mod_wire(prev), m->mod_wire(input("b" + std::to_string(i), w))));
        prev = selected;
      }
      return out;
    }
    if (r.op == "mul")
      return op2(kOpeMul, result("y", w + r.w2), m->mod_wire(input("a", w)),
                 m->mod_wire(input("b", r.w2)));
    ADD_FAILURE() << "no design for " << r.op;
    return {};
  }

  Module* m = nullptr;
  DelayModel model{compact_ice40()};
  std::map<const Wire*, PathDelay> at;
};

// Every calibrated design: the model's register-to-register delay of the same netlist lies
// within 15% of the measured median critical path, and within 5% on average. A sum of two
// 64-bit operands has no netlist (wires hold at most 64 bits); those designs are costed
// through the adders they are made of.
TEST_F(DelayModelTest, Ice40TableMatchesEveryCalibratedDesign) {
  const std::vector<Measured> rows = read_calibration(data_file("ice40-hx.csv"));
  ASSERT_GE(rows.size(), 30u) << "calibration results missing";
  std::map<std::string, int> ops;
  double error_sum = 0.0;
  for (const Measured& r : rows) {
    SCOPED_TRACE(r.op + " " + std::to_string(r.w) + " " + std::to_string(r.w2));
    at.clear();
    double estimate = 0.0;
    if (r.op.rfind("add", 0) == 0 && r.w == 64) {
      const int k = r.op == "add" ? 1 : r.op[3] - '0';
      estimate = model.device().stage + model.adder_ns(r.w + 1, false);
      for (int i = 2; i <= k; ++i)
        estimate += model.adder_ns(r.w + i, false, r.w + i - 1);
    } else if (r.op == "sub" && r.w == 64) {
      estimate = model.device().stage + model.adder_ns(r.w + 1, true);
    } else {
      estimate = model.stage_ns(calibration_design(r));
    }
    EXPECT_NEAR(estimate, r.path_ns, 0.15 * r.path_ns);
    error_sum += std::abs(estimate - r.path_ns) / r.path_ns;
    ++ops[r.op];
  }
  EXPECT_LT(error_sum / rows.size(), 0.05);
  // Every kind of node the writer prints was measured.
  for (const char* op :
       {"reg", "add", "sub", "add2", "add3", "mpx", "and", "exor", "ror", "rxor", "mul"})
    EXPECT_GT(ops[op], 0) << op;
}

// The routing allowance of the table is the least-squares fit over the whole designs
// measured: measured = estimate without it + route * hops (the hops being the estimate's
// growth per ns of allowance), and each design's estimate lies within 15% of its
// measurement.
TEST(DelayModelTable, Ice40RouteIsTheFitOverWholeDesigns) {
  std::vector<std::vector<std::string>> rows;
  for (std::vector<std::string>& f : read_rows(data_file("ice40-hx-designs.csv")))
    if (f.size() > 3 && f[3] != "-") // "-": no seed routed in time
      rows.push_back(std::move(f));
  ASSERT_GE(rows.size(), 4u);
  double num = 0.0, den = 0.0;
  for (const std::vector<std::string>& f : rows) {
    ASSERT_EQ(f.size(), 8u);
    const double measured = std::stod(f[3]), est0 = std::stod(f[6]), hops = std::stod(f[7]) - est0;
    num += hops * (measured - est0);
    den += hops * hops;
  }
  ASSERT_GT(den, 0.0);
  EXPECT_NEAR(ice40().route, num / den, 0.0006);
  for (const std::vector<std::string>& f : rows) {
    SCOPED_TRACE(f[0] + " " + f[1]);
    const double measured = std::stod(f[3]), est0 = std::stod(f[6]);
    const double estimate = est0 + ice40().route * (std::stod(f[7]) - est0);
    EXPECT_NEAR(estimate, measured, 0.15 * measured);
  }
}

// In a full design an adder reading another adder's sum overlaps less than in the compact
// calibration chains: it pays the routing allowance on top, but never more than a fresh
// adder. An adder reading registers, or logic, pays none.
TEST_F(DelayModelTest, RoutingAllowanceOnChainedAdders) {
  const DelayModel full(ice40());
  const DeviceDelays& d = ice40();
  Wire* s1 = result("s1", 33);
  Node* first = m->mod_node(kOpeAdd, s1, m->mod_wire(input("a", 32)), m->mod_wire(input("b", 32)));
  const PathDelay p1 = full.through(*first, {});
  EXPECT_DOUBLE_EQ(p1.ns, model.through(*first, {}).ns);
  Node* chained =
      m->mod_node(kOpeAdd, result("s2", 34), m->mod_wire(s1), m->mod_wire(input("c", 32)));
  EXPECT_DOUBLE_EQ(full.through(*chained, std::vector<PathDelay>{p1}).ns,
                   p1.ns + d.chained_fixed + d.route + d.carry_bit);
  // A narrow chained adder: the allowance would make it dearer than a fresh one.
  EXPECT_DOUBLE_EQ(full.adder_ns(3, false, 2), full.adder_ns(3, false));
  // After logic the adder starts fresh, with no allowance.
  const PathDelay logic{2.0, 0.5, 0};
  EXPECT_DOUBLE_EQ(full.through(*chained, std::vector<PathDelay>{logic}).ns,
                   2.0 + d.level + full.adder_ns(34, false));
  EXPECT_GT(d.route, 0.0);
}

// The table in the code is the one the fit script wrote from the measurements.
TEST(DelayModelTable, Ice40TableIsTheCommittedFit) {
  const std::map<std::string, double> fit = read_fit(data_file("ice40-hx.fit"));
  const DeviceDelays& d = ice40();
  const std::pair<const char*, double> fields[] = {
      {"stage", d.stage},
      {"carry_fixed", d.carry_fixed},
      {"carry_bit", d.carry_bit},
      {"sub_extra", d.sub_extra},
      {"chained_fixed", d.chained_fixed},
      {"level", d.level},
      {"select_bit", d.select_bit},
      {"mul_fixed", d.mul_fixed},
      {"mul_sum_bit", d.mul_sum_bit},
      {"mul_min_log2", d.mul_min_log2},
  };
  for (const auto& [key, value] : fields) {
    SCOPED_TRACE(key);
    ASSERT_TRUE(fit.count(key));
    EXPECT_NEAR(value, fit.at(key), 0.0006);
  }
}

TEST(DelayModelTable, FamiliesAreFoundByName) {
  ASSERT_GE(device_families().size(), 2u);
  for (const DeviceDelays& d : device_families()) {
    EXPECT_EQ(find_device(d.name), &d);
    EXPECT_GT(d.stage, 0.0);
    EXPECT_GT(d.level, 0.0);
  }
  EXPECT_NE(find_device("generic"), nullptr);
  EXPECT_EQ(find_device("ice40"), nullptr);
  EXPECT_EQ(find_device(""), nullptr);
}

// In every family: longer carry chains and wider products cost more, a subtract more than
// an add, an adder overlapping with the one before it never more than a fresh one (and
// less when wide), and the fanout of a selection grows with its width.
TEST(DelayModelTable, CostsGrowWithWidthInEveryFamily) {
  for (const DeviceDelays& d : device_families()) {
    SCOPED_TRACE(std::string(d.name));
    const DelayModel model(d);
    for (int32_t w = 1; w < 64; ++w) {
      for (bool sub : {false, true})
        EXPECT_LT(model.adder_ns(w, sub), model.adder_ns(w + 1, sub));
      EXPECT_LT(model.adder_ns(w, false), model.adder_ns(w, true));
      EXPECT_LE(model.adder_ns(w + 1, false, w), model.adder_ns(w + 2, false, w));
      EXPECT_LE(model.adder_ns(w + 1, false, w), model.adder_ns(w + 1, false));
      if (w >= 16) {
        EXPECT_LT(model.adder_ns(w + 1, false, w), model.adder_ns(w + 1, false));
      }
      EXPECT_LE(model.select_ns(w), model.select_ns(w + 1));
      for (int32_t v : {1, 4, 12, 24}) {
        EXPECT_LE(model.product_ns(w, v), model.product_ns(w + 1, v));
        if (w >= 4 && v >= 4) {
          EXPECT_LT(model.product_ns(w, v), model.product_ns(w + 1, v));
        }
        EXPECT_DOUBLE_EQ(model.product_ns(w, v), model.product_ns(v, w));
        EXPECT_GE(model.product_ns(w, v), 0.0);
      }
    }
    // A product of two bytes costs more than the adder of its width.
    EXPECT_GT(model.product_ns(8, 8), model.adder_ns(16, false));
  }
}

TEST_F(DelayModelTest, LogicMergesIntoWholeLutLevels) {
  // One and: half a level, paid as one, except in front of a register, whose logic cell
  // holds it. A second and merges into the same LUT; a third needs a second level.
  Wire* a = input("a", 1);
  PathDelay p = op2(kOpeAnd, result("t1", 1), m->mod_wire(a), m->mod_wire(input("b", 1)));
  EXPECT_DOUBLE_EQ(p.levels, 0.5);
  EXPECT_DOUBLE_EQ(model.settled_ns(p), ice40().level);
  EXPECT_DOUBLE_EQ(model.stage_ns(p), ice40().stage);
  Wire* t1 = m->_nodes.back()->_left_wire;
  p = op2(kOpeOr, result("t2", 1), m->mod_wire(t1), m->mod_wire(input("c", 1)));
  EXPECT_DOUBLE_EQ(model.settled_ns(p), ice40().level);
  Wire* t2 = m->_nodes.back()->_left_wire;
  p = op2(kOpeExor, result("t3", 1), m->mod_wire(t2), m->mod_wire(input("d", 1)));
  EXPECT_DOUBLE_EQ(model.settled_ns(p), 2 * ice40().level);
  EXPECT_DOUBLE_EQ(model.stage_ns(p), ice40().stage + ice40().level);
}

TEST_F(DelayModelTest, AdderAfterAdderOverlapsOnTheCarryChain) {
  const DeviceDelays& d = ice40();
  Wire* a = input("a", 16);
  Wire* s1 = result("s1", 17);
  PathDelay p1 = op2(kOpeAdd, s1, m->mod_wire(a), m->mod_wire(input("b", 16)));
  EXPECT_EQ(p1.carry, 17);
  EXPECT_DOUBLE_EQ(p1.ns, d.carry_fixed + 17 * d.carry_bit);
  // The subtract reads the sum beside a fresh input: it overlaps with the adder and pays
  // only the one carry bit it has beyond it (the sum is not the operand it inverts).
  Wire* s2 = result("s2", 18);
  PathDelay p2 = op2(kOpeSub, s2, m->mod_wire(s1), m->mod_wire(input("c", 16)));
  EXPECT_EQ(p2.carry, 18);
  EXPECT_DOUBLE_EQ(p2.ns, p1.ns + d.chained_fixed + d.carry_bit);
  // Logic between two adders ends the overlap: the second adder pays in full.
  Wire* t = result("t", 17);
  PathDelay pt = op2(kOpeAnd, t, m->mod_wire(s1), m->mod_wire(input("e", 17)));
  EXPECT_EQ(pt.carry, 0);
  PathDelay p3 = op2(kOpeAdd, result("s3", 18), m->mod_wire(t), m->mod_wire(input("f", 16)));
  EXPECT_DOUBLE_EQ(p3.ns, p1.ns + d.level + d.carry_fixed + 18 * d.carry_bit);
}

TEST_F(DelayModelTest, SubtractIsWhatTheVerilogWrites) {
  Wire* a = input("a", 8);
  Wire* b = input("b", 8);
  const auto negated = [this](Wire* w) {
    ModWire* mw = m->mod_wire(w);
    mw->invert_neg();
    return mw;
  };
  struct Case {
    const char* what;
    int32_t ope;
    ModWire* left_operand;
    ModWire* right_operand;
    bool subtracts;
  };
  const Case cases[] = {
      {"a + b", kOpeAdd, m->mod_wire(a), m->mod_wire(b), false},
      {"a + -b, written a - b", kOpeAdd, m->mod_wire(a), negated(b), true},
      {"-a + b", kOpeAdd, negated(a), m->mod_wire(b), true},
      {"a - b", kOpeSub, m->mod_wire(a), m->mod_wire(b), true},
      {"a - -b, written a + b", kOpeSub, m->mod_wire(a), negated(b), false},
      {"a - 5, an add of a constant", kOpeSub, m->mod_wire(a), m->mod_wire(int64_t{5}), false},
  };
  int i = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Node* node =
        m->mod_node(c.ope, result("y" + std::to_string(i++), 10), c.left_operand, c.right_operand);
    EXPECT_EQ(DelayModel::subtracts(*node), c.subtracts);
    EXPECT_DOUBLE_EQ(model.node_ns(*node), model.adder_ns(10, c.subtracts));
  }
  // Only the paths through the inverted operand pay for its LUT: a late minuend does not.
  Node* sub = m->mod_node(kOpeSub, result("d", 10), m->mod_wire(a), m->mod_wire(b));
  EXPECT_FALSE(DelayModel::inverted(*sub, 0));
  EXPECT_TRUE(DelayModel::inverted(*sub, 1));
  const PathDelay late{3.0, 0.0, 0};
  EXPECT_DOUBLE_EQ(model.through(*sub, std::vector<PathDelay>{late, {}}).ns,
                   3.0 + model.adder_ns(10, false));
  EXPECT_DOUBLE_EQ(model.through(*sub, std::vector<PathDelay>{{}, late}).ns,
                   3.0 + model.adder_ns(10, true));
}

TEST_F(DelayModelTest, OperandFormsSetTheCost) {
  const DeviceDelays& d = ice40();
  Wire* a = input("a", 12);
  struct Case {
    const char* what;
    ModWire* operand;
    int32_t left_width;
    double expected; // register-to-register, stage excluded
  };
  ModWire* reduced = m->mod_wire(a);
  reduced->set_redor(); // 12 bits: log4(12) = 1.79 levels, two LUTs, one in the register's cell
  ModWire* negated = m->mod_wire(a);
  negated->invert_neg();                   // a subtract from zero of 12 bits
  ModWire* shifted = m->mod_wire(a, 2, 3); // wiring only
  const Case cases[] = {
      {"plain copy", m->mod_wire(a), 12, 0.0},
      {"shifted copy", shifted, 17, 0.0},
      {"or-reduction", reduced, 1, d.level},
      {"negation", negated, 13, d.carry_fixed + 12 * d.carry_bit + d.sub_extra},
  };
  int i = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Node* node = m->mod_node(kOpeLet, result("y" + std::to_string(i++), c.left_width), c.operand);
    EXPECT_NEAR(model.node_ns(*node), c.expected, 1e-9);
  }
}

TEST_F(DelayModelTest, CarryBitsSkipLowBitsPassedThrough) {
  Wire* a = input("a", 8);
  Wire* b = input("b", 8);
  struct Case {
    const char* what;
    ModWire* left_operand;
    ModWire* right_operand;
    int32_t width;
    int32_t carry_bits;
    int32_t ope = kOpeAdd;
  };
  const Case cases[] = {
      {"two plain operands", m->mod_wire(a), m->mod_wire(b), 9, 9},
      {"one shifted by 3", m->mod_wire(a, 0, 3), m->mod_wire(b), 12, 9},
      {"both shifted, the larger counts", m->mod_wire(a, 0, 2), m->mod_wire(b, 0, 5), 14, 9},
      {"a constant with 4 trailing zeros", m->mod_wire(a), m->mod_wire(int64_t{48}), 9, 5},
      {"an odd constant", m->mod_wire(a), m->mod_wire(int64_t{-3}), 9, 9},
      // A subtract adds the complement of its subtrahend and a carry-in: the chain runs
      // from bit 0 unless the subtrahend's own low bits are zeros.
      {"subtract, shifted minuend", m->mod_wire(a, 0, 6), m->mod_wire(b), 15, 15, kOpeSub},
      {"subtract, shifted subtrahend", m->mod_wire(a), m->mod_wire(b, 0, 6), 15, 9, kOpeSub},
  };
  int i = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Node* node = m->mod_node(c.ope, result("y" + std::to_string(i++), c.width), c.left_operand,
                             c.right_operand);
    EXPECT_EQ(DelayModel::carry_bits(*node), c.carry_bits);
  }
}

TEST_F(DelayModelTest, ProductCostsBothWidthsAndConstantsCostNothing) {
  Wire* a = input("a", 12);
  Wire* b = input("b", 5);
  Node* mul = m->mod_node(kOpeMul, result("p", 17), m->mod_wire(a), m->mod_wire(b));
  EXPECT_DOUBLE_EQ(model.node_ns(*mul), model.product_ns(12, 5));
  // A product arriving late adds its own delay after the latest operand.
  at[a] = {1.5, 0.0, 13};
  EXPECT_DOUBLE_EQ(place(mul).ns, 1.5 + model.product_ns(12, 5));
  // Nothing but constants: nothing to wait for.
  Node* folded =
      m->mod_node(kOpeAdd, result("k", 5), m->mod_wire(int64_t{3}), m->mod_wire(int64_t{7}));
  EXPECT_EQ(model.through(*folded, {}), PathDelay{});
  // A concatenation is wiring: the latest operand's arrival passes unchanged.
  at[b] = {0.2, 0.5, 0};
  Node* cat = m->mod_node(kOpeConcat, result("c", 17), m->mod_wire(a), m->mod_wire(b));
  EXPECT_EQ(place(cat), (PathDelay{1.5, 0.0, 13}));
}

} // namespace
} // namespace vlm::test
