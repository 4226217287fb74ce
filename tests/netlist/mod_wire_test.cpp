/*
 * Tests ModWire, the operand that reads a wire through left and right extensions and drops,
 * negation, not and reductions. It checks the refreshed range against the reference evaluator, the
 * reader list a wire keeps, and the fields and ranges the constructor records. It also checks the
 * Verilog texts, the folding of modifications on constants, the errors logged when an operand
 * already read by a node is changed, and copies. Operands are made either directly in the
 * fixture's arena through ref or through Module::mod_wire.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "netlist/module_fixture.h"
#include "support/reference_eval.h"

namespace vlm::test {
namespace {

class ModWireTest : public NetlistTest {
protected:
  // The constructor registers the new operand as a reader of w, as the check of w->dests below
  // confirms.
  ModWire* ref(Wire* w, int32_t d_left, int32_t d_right) {
    return arena.make<ModWire>(w, d_left, d_right, m);
  }
};

// The value the operand stands for when its wire holds the vector x, from the reference
// evaluator: the selected field, extended (signed when the wire is), shifted and negated.
int64_t value_at(Wire* w, const ModWire* r, int64_t x) {
  // The wire's input value is left at x after the call.
  w->in_value = x;
  return operand_value(r);
}

TEST_F(ModWireTest, RangeRefreshIsExactWithoutTopDrops) {
  // Extensions, bottom drops and negation keep the order of values, so the refreshed range
  // is exactly the smallest and largest value the operand can take.
  const int64_t ranges[][2] = {{0, 255}, {-128, 127}, {-4, 3}, {3, 200}, {-100, -7}, {-1, 0}};
  for (const auto& rg : ranges) {
    for (int32_t dl = 0; dl <= 2; ++dl) {
      for (int32_t dr = -3; dr <= 2; ++dr) {
        for (bool neg : {false, true}) {
          Wire* w = wire("w", rg[0], rg[1]);
          // Only a bottom drop (negative dr) removes bits; a positive dr adds zeros below and
          // cannot empty the field.
          if (w->width() + std::min(dr, 0) <= 0)
            continue; // no bit of the wire selected
          ModWire* r = ref(w, dl, dr);
          if (neg)
            r->invert_neg();
          // The extreme starting values are replaced by the first value read.
          int64_t lo = INT64_MAX, hi = INT64_MIN;
          for (int64_t x = rg[0]; x <= rg[1]; ++x) {
            lo = std::min(lo, value_at(w, r, x));
            hi = std::max(hi, value_at(w, r, x));
          }
          EXPECT_EQ(r->minimum(), lo) << rg[0] << ".." << rg[1] << " dl " << dl << " dr " << dr;
          EXPECT_EQ(r->maximum(), hi) << rg[0] << ".." << rg[1] << " dl " << dl << " dr " << dr;
          EXPECT_EQ(r->bias(), 0);
        }
      }
    }
  }
}

// A top drop cuts high bits, so values can wrap; only containment in the refreshed range is
// checked, not exactness.
TEST_F(ModWireTest, TopDropsOfUnsignedWiresStayWithinTheRefreshedRange) {
  const int64_t ranges[][2] = {{0, 255}, {100, 200}, {5, 10}, {17, 17}};
  for (const auto& rg : ranges) {
    for (int32_t dl = -1; dl >= -5; --dl) {
      for (int32_t dr = 0; dr >= -2; --dr) {
        Wire* w = wire("w", rg[0], rg[1]);
        if (w->width() + dl + dr <= 0)
          continue;
        ModWire* r = ref(w, dl, dr);
        for (int64_t x = rg[0]; x <= rg[1]; ++x) {
          int64_t v = value_at(w, r, x);
          EXPECT_TRUE(r->minimum() <= v && v <= r->maximum())
              << rg[0] << ".." << rg[1] << " dl " << dl << " dr " << dr << " x " << x;
        }
      }
    }
  }
}

// A wire's readers are held in the wire while there are two, on the heap beyond that: the
// list keeps the order of references made and erased across both, as a vector would.
TEST_F(ModWireTest, ReadersKeepTheirOrderAcrossGrowthAndErasure) {
  Wire* w = wire("w", 0, 15);
  std::vector<ModWire*> expected;
  for (int i = 0; i < 7; ++i) {
    expected.push_back(ref(w, 0, 0));
    // The seventh reader crosses from the two held in the wire to the heap.
    ASSERT_TRUE(w->dests == expected) << "after " << i + 1 << " readers";
  }
  // The positions index the shrinking list: 7 readers, erase at 5 leaves 6, at 0 leaves 5, at 2
  // leaves 4, and 3 is then the last.
  const size_t erased[] = {5, 0, 2, 3}; // in the middle, first, and last of what is left
  for (size_t at : erased) {
    w->dests.erase(w->dests.begin() + static_cast<std::ptrdiff_t>(at));
    expected.erase(expected.begin() + static_cast<std::ptrdiff_t>(at));
    ASSERT_TRUE(w->dests == expected) << "after erasing at " << at;
  }
  // The remove-erase idiom removes the reader that is now second.
  w->dests.erase(std::remove(w->dests.begin(), w->dests.end(), expected[1]), w->dests.end());
  expected.erase(expected.begin() + 1);
  EXPECT_TRUE(w->dests == expected);
  // After clear the list must work again from empty.
  w->dests.clear();
  EXPECT_TRUE(w->dests.empty());
  w->dests.push_back(expected[0]);
  EXPECT_EQ(w->dests.back(), expected[0]);
  EXPECT_EQ(w->dests.size(), 1u);
}

TEST_F(ModWireTest, ConstructorRecordsShiftsAndRanges) {
  struct Case {
    int64_t lo, hi;
    int32_t dl, dr;
    int32_t lg_left, st_left, lg_right, st_right;
    int64_t rmin, rmax;
  } cases[] = {
      {0, 255, 0, -3, 0, 0, 0, 3, 0, 31}, {-128, 127, 0, -3, 0, 0, 0, 3, -16, 15},
      {0, 255, -4, 0, 0, 4, 0, 0, 0, 15}, {100, 200, -4, 0, 0, 4, 0, 0, 0, 15}, // widened down to 0
      {-4, 3, 2, 1, 2, 0, 1, 0, -8, 6},
  };
  for (const Case& c : cases) {
    Wire* w = wire("w", c.lo, c.hi);
    ModWire* r = ref(w, c.dl, c.dr);
    SCOPED_TRACE(w->str() + " " + std::to_string(c.dl) + " " + std::to_string(c.dr));
    EXPECT_EQ(r->_wire, w);
    EXPECT_EQ(r->_wire_width, w->width());
    EXPECT_EQ(r->_lg_left, c.lg_left);
    EXPECT_EQ(r->_st_left, c.st_left);
    EXPECT_EQ(r->_lg_right, c.lg_right);
    EXPECT_EQ(r->_st_right, c.st_right);
    EXPECT_EQ(r->minimum(), c.rmin);
    EXPECT_EQ(r->maximum(), c.rmax);
    // A new operand has a valid range and is not yet read by any node.
    EXPECT_TRUE(r->_valid);
    EXPECT_EQ(r->_link_counter, 0);
    ASSERT_FALSE(w->dests.empty());
    EXPECT_EQ(w->dests.back(), r);
  }
}

TEST_F(ModWireTest, LetRangeClipsWithoutWidening) {
  Wire* w = wire("w", 100, 200);
  ModWire* r = ref(w, -4, 0);
  // set_mod_values keeps the clipped let-range 100..15, where the constructor's range widens down
  // to 0.
  r->set_mod_values(&log);
  EXPECT_EQ(r->_minimum, 100);
  EXPECT_EQ(r->_maximum, 15);

  struct Case {
    int64_t lo, hi, bias;
    int32_t dl, dr;
    bool neg, redor;
    int64_t rmin, rmax;
  } cases[] = {
      {-128, 127, 0, -2, 0, false, false, -32, 31},
      {0, 255, 0, 0, -3, false, false, 0, 31},
      {-100, 100, 0, 0, -2, false, false, -25, 25},
      {0, 255, 0, 0, 2, true, false, -1020, 0},
      {0, 255, 0, 0, 0, false, true, 0, 1},
      {0, 0, 0, 3, 0, false, false, 0, 0}, // width-0 wire
  };
  for (const Case& c : cases) {
    Wire* x = wire("x", c.lo, c.hi, c.bias);
    ModWire* r2 = ref(x, c.dl, c.dr);
    if (c.neg)
      r2->invert_neg();
    if (c.redor)
      r2->set_redor();
    r2->set_mod_values(&log);
    EXPECT_EQ(r2->_minimum, c.rmin) << x->str();
    EXPECT_EQ(r2->_maximum, c.rmax) << x->str();
  }
}

TEST_F(ModWireTest, NothingLeftReadsAConstantZeroTemporary) {
  Wire* w = wire("w", 0, 255);
  // Dropping all 8 bits switches the operand to a constant-zero temporary; with exactly zero bits
  // left, no width warning is logged.
  ModWire* r = ref(w, 0, -8);
  ASSERT_NE(r->_wire, nullptr);
  EXPECT_NE(r->_wire, w);
  EXPECT_EQ(r->_wire->name, "tmp0");
  EXPECT_EQ(r->_wire->width(), 0);
  EXPECT_EQ(r->_wire_width, 0);
  EXPECT_EQ(r->_st_right, 0);
  EXPECT_EQ(r->minimum(), 0);
  EXPECT_EQ(r->maximum(), 0);
  EXPECT_EQ(r->fstr(&log), "1'd0");
  EXPECT_EQ(log_count("width < 0"), 0);

  // Ten top drops exceed 8 bits plus 1 extension, so the warning is logged and no top drop is
  // recorded.
  ModWire* r2 = ref(w, -10, 1);
  EXPECT_EQ(last_log(), "*** warning(ModWire): width < 0: wire(8), d_left(-10), d_right(1)");
  EXPECT_EQ(r2->_lg_right, 1);
  EXPECT_EQ(r2->_st_left, 0);
  // A null wire is read as a width-0 wire, and the extension is still recorded.
  ModWire* r3 = ref(nullptr, 1, 0);
  EXPECT_EQ(r3->_wire->width(), 0);
  EXPECT_EQ(r3->_lg_left, 1);
}

TEST_F(ModWireTest, ShiftsOfABiasedWireReadItsBiasFreeForm) {
  // Bias -128 makes the values -128..127; shifting reads the bias-free form s_w, so halving gives
  // -64..63 with no bias.
  Wire* w = wire("w", 0, 255, -128);
  ModWire* r = ref(w, 0, -1);
  ASSERT_NE(r->_wire, w);
  EXPECT_EQ(r->_wire->name, "s_w");
  EXPECT_EQ(r->minimum(), -64);
  EXPECT_EQ(r->maximum(), 63);
  EXPECT_EQ(r->bias(), 0);
  // The plain reference keeps the wire and its bias.
  ModWire* p = ref(w, 0, 0);
  EXPECT_EQ(p->_wire, w);
  EXPECT_EQ(p->bias(), -128);
  EXPECT_EQ(p->s_min(), -128);
  EXPECT_EQ(p->s_width(), 8);
}

TEST_F(ModWireTest, OperandTexts) {
  Wire* a = wire("a", 0, 255);
  Wire* b = wire("b", -128, 127);
  Wire* one = wire("f", -1, 0);
  struct Case {
    Wire* w;
    int32_t dl, dr;
    int32_t width;
    const char* text;
  } cases[] = {
      {a, 0, 0, 10, "{2'd0, a}"},
      {b, 0, 0, 10, "{{2{b[7]}}, b}"},
      {b, 0, 0, 9, "{b[7], b}"},
      {a, 0, -3, 5, "a[7:3]"},
      {a, 0, -2, 8, "{2'd0, a[7:2]}"},
      {a, 0, 0, 6, "a[5:0]"},
      {a, -7, 0, -1, "a[0]"},
      {a, 0, 0, 8, "a"},
      {a, 0, 0, 0, "a"},
      {b, 0, -3, 8, "{{3{b[7]}}, b[7:3]}"},
      {one, 0, 0, 3, "{{2{f}}, f}"},
      {a, 1, 2, 0, "{1'd0, a, 2'd0}"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ref(c.w, c.dl, c.dr)->fstr(c.width, &log), c.text);

  ModWire* shifted = ref(a, 0, -3);
  shifted->ex_right(1);
  // The new bit goes below the kept field: the drop of 3 stays, and one zero bit is appended.
  EXPECT_EQ(shifted->_st_right, 3);
  EXPECT_EQ(shifted->_lg_right, 1);
  EXPECT_EQ(shifted->fstr(8, &log), "{2'd0, a[7:3], 1'd0}");

  ModWire* top = ref(a, -7, 0);
  EXPECT_EQ(top->fstr(&log), "a[0]");

  ModWire* any = ref(a, 0, 0);
  any->set_redor();
  EXPECT_EQ(any->fstr(1, &log), "|a");
  // A reduction result is one bit, so it is zero-extended to a width of 3.
  EXPECT_EQ(any->fstr(3, &log), "{2'd0, |a}");
  any->invert_not();
  EXPECT_EQ(any->fstr(1, &log), "~|a");
  ModWire* all = ref(a, 0, -4);
  all->set_redand();
  EXPECT_EQ(all->fstr(&log), "&a[7:4]");
  ModWire* parity = ref(a, -7, 0);
  parity->set_redexor();
  EXPECT_EQ(parity->fstr(&log), "a[0]"); // one bit: no operator
  ModWire* bad = ref(a, 0, 2);
  bad->set_redor();
  EXPECT_EQ(bad->fstr(1, &log), "{/*error*/, |a, 2'd0}");

  ModWire* n = ref(a, 0, 0);
  n->invert_neg();
  EXPECT_EQ(n->fstr(8, &log), "-a");
  // A true second argument negates once more, so a negated operand prints plainly and a plain one
  // prints negated.
  EXPECT_EQ(n->vlog_str(8, true, &log), "a");
  EXPECT_EQ(ref(a, 0, 0)->vlog_str(8, true, &log), "-a");

  struct K {
    int64_t v;
    int32_t width;
    bool neg2;
    const char* text;
  } consts[] = {{5, 8, false, "8'd5"},
                {-3, 4, false, "-4'd3"},
                {0, -1, false, "1'd0"},
                {5, 0, false, "3'd5"},
                {5, 8, true, "-8'd5"},
                {-3, 1, true, "2'd3"},
                {INT64_MIN, 0, false, "-64'd9223372036854775808"}};
  for (const K& k : consts)
    EXPECT_EQ(m->mod_wire(k.v)->vlog_str(k.width, k.neg2, &log), k.text);
  EXPECT_EQ(m->mod_wire(-3)->fstr(&log), "-3'd3");
}

TEST_F(ModWireTest, BodyText) {
  Wire* a = wire("a", 0, 255);
  // The two numbers drop bits from the top and the bottom: 8 bits with 1 and 2 dropped leave
  // a[6:2].
  EXPECT_EQ(make_body_str(a, 0, 0), "a");
  EXPECT_EQ(make_body_str(a, 3, 4), "a[4]");
  EXPECT_EQ(make_body_str(a, 1, 2), "a[6:2]");
  EXPECT_EQ(make_body_str(a, 0, 7), "a[7]");
  EXPECT_EQ(make_body_str(nullptr, 0, 0), "");
}

TEST_F(ModWireTest, NotNegAndReductionsOfConstantsFold) {
  ModWire* five = m->mod_wire(5);
  five->invert_neg();
  EXPECT_EQ(five->_wire, nullptr);
  // Negation, or-reduction and not fold into the constant value: 5 gives -5, or of 5 gives 1, and
  // not toggles 0 and 1.
  EXPECT_EQ(five->_value, -5);
  EXPECT_EQ(five->minimum(), -5);

  ModWire* any = m->mod_wire(5);
  any->set_redor();
  EXPECT_EQ(any->_wire, nullptr);
  EXPECT_EQ(any->_value, 1);
  ModWire* none = m->mod_wire(0);
  none->set_redor();
  EXPECT_EQ(none->_value, 0);

  ModWire* n = m->mod_wire(0);
  n->invert_not();
  EXPECT_EQ(n->_value, 1);
  n->invert_not();
  EXPECT_EQ(n->_value, 0);

  ModWire* all = m->mod_wire(5);
  all->set_redand();
  // And-reduction does not fold; the constant is placed on a temporary and read through its
  // bias-free form.
  ASSERT_NE(all->_wire, nullptr); // placed on a wire (bias-free form of a temporary)
  EXPECT_EQ(all->_wire->name, "s_tmp0");
  EXPECT_EQ(all->_wire->bias, 0);
  EXPECT_EQ(all->_wire->minimum, 5);
  EXPECT_EQ(all->_ope, kOpeAnd);
  EXPECT_EQ(all->fstr(&log), "&s_tmp0");

  ModWire* up = m->mod_wire(3);
  up->ex_right(2);
  EXPECT_EQ(up->_wire, nullptr);
  // Extending right by 2 multiplies by 4 (3 gives 12); dropping 3 bits then gives 12 >> 3 = 1.
  EXPECT_EQ(up->_value, 12);
  up->ex_right(-3);
  EXPECT_EQ(up->_value, 1);

  ModWire* left = m->mod_wire(6);
  left->ex_left(1);
  // A left extension also moves the constant onto a wire: the value field clears and the range
  // stays 6..6.
  ASSERT_NE(left->_wire, nullptr);
  EXPECT_EQ(left->_value, 0);
  EXPECT_EQ(left->_lg_left, 1);
  EXPECT_EQ(left->minimum(), 6);
  EXPECT_EQ(left->maximum(), 6);
  EXPECT_TRUE(verify_netlist(m).empty());
}

TEST_F(ModWireTest, InvertNotCyclesBetweenNotAndNotNot) {
  ModWire* r = ref(wire("a", 0, 5), 0, 0);
  // A second not is kept as a double not rather than cancelled, and a third returns to a single
  // not; any not makes the operand one bit wide and modified.
  r->invert_not();
  EXPECT_TRUE(r->_not);
  EXPECT_FALSE(r->_notnot);
  r->invert_not();
  EXPECT_FALSE(r->_not);
  EXPECT_TRUE(r->_notnot);
  r->invert_not();
  EXPECT_TRUE(r->_not);
  EXPECT_FALSE(r->_notnot);
  EXPECT_EQ(r->mod_width(), 1);
  EXPECT_TRUE(r->modified());
}

TEST_F(ModWireTest, ExLeftAndExRightMoveNegativeTotalsIntoDrops) {
  ModWire* r = ref(wire("a", 0, 255), 1, 1);
  // ex_left(-3) on an extension of 1 leaves a total of -2, which becomes a top drop of 2; likewise
  // 1 - 4 gives a bottom drop of 3, so 8 bits read a[5:3], and the range needs a refresh.
  r->ex_left(-3);
  EXPECT_EQ(r->_lg_left, 0);
  EXPECT_EQ(r->_st_left, 2);
  r->ex_right(-4);
  EXPECT_EQ(r->_lg_right, 0);
  EXPECT_EQ(r->_st_right, 3);
  EXPECT_FALSE(r->_valid);
  EXPECT_EQ(r->fstr(&log), "a[5:3]");
}

TEST_F(ModWireTest, ModifyingATakenReferenceIsReportedAndDone) {
  Wire* a = wire("a", 0, 255);
  const std::string wt = "mw(a[7:0] = range(0~255) ) to modify is already reffered";
  struct Case {
    void (*op)(ModWire*);
    std::string message;
  } cases[] = {
      {[](ModWire* r) { r->ex_left(1); }, "*** error(ex_left): " + wt},
      {[](ModWire* r) { r->ex_right(1); }, "*** error(ex_right): " + wt},
      {[](ModWire* r) { r->invert_not(); }, "*** error(invert_not): " + wt},
      {[](ModWire* r) { r->set_redand(); }, "*** error(redand): " + wt},
      {[](ModWire* r) { r->set_redexor(); }, "*** error(redexor): " + wt},
      {[](ModWire* r) { r->set_redope(6); }, "*** error(set_redope): " + wt},
      {[](ModWire* r) { r->set_redor(); }, "*** error(set_redor): " + wt},
      {[](ModWire* r) { r->invert_neg(); },
       "*** error(invert_neg): mw(a) to modify is already reffered"},
  };
  for (const Case& c : cases) {
    ModWire* r = m->mod_wire(a);
    // The node makes the operand's link counter nonzero, so every change below is logged as an
    // error yet still applied.
    m->mod_node(kOpeLet, m->tmp_wire(), r);
    c.op(r);
    EXPECT_EQ(last_log(), c.message);
    EXPECT_TRUE(r->modified()); // carried out all the same
  }
  // A fresh reference is modified silently.
  size_t before = log.list.size();
  m->mod_wire(a)->ex_left(2);
  EXPECT_EQ(log.list.size(), before);

  ModWire* r = m->mod_wire(a);
  // lc_chk is silent while the counter is 0 and reports it once a node reads the operand.
  r->lc_chk(&log, "here");
  EXPECT_EQ(log.list.size(), before);
  m->mod_node(kOpeLet, m->tmp_wire(), r);
  r->lc_chk(&log, "here");
  EXPECT_EQ(last_log(), "*** error(lc_chk): lc(1) != 0 on a at here");
}

TEST_F(ModWireTest, EverAndNeverWithNoiseTolerance) {
  struct Case {
    int64_t lo, hi;
    bool certain;
    int32_t noise;
    bool ever, never;
  } cases[] = {
      {4, 9, false, 2, true, false},   {3, 9, false, 2, false, false},
      {-3, 3, false, 2, false, true},  {-4, 3, false, 2, false, false},
      {-9, -4, false, 2, true, false}, {1, 5, true, 2, true, false},
      {0, 5, true, 0, false, false},   {0, 0, true, 0, false, true},
      {-3, 3, true, 2, false, false},
  };
  for (const Case& c : cases) {
    Wire* w = arena.make<Wire>("w", c.certain, c.lo, c.hi, 0, m);
    ModWire* r = m->mod_wire(w);
    EXPECT_EQ(r->ever(c.noise, &log), c.ever) << w->str();
    EXPECT_EQ(r->never(c.noise, &log), c.never) << w->str();
  }
  EXPECT_TRUE(m->mod_wire(3)->ever(0, &log));
  EXPECT_FALSE(m->mod_wire(3)->never(0, &log));
  EXPECT_TRUE(m->mod_wire(0)->never(0, &log));
  ModWire* dropped = m->mod_wire(wire("d", 8, 9), 0, -1);
  EXPECT_FALSE(dropped->ever(0, &log)); // a bottom drop is never known nonzero
  ModWire* scaled = m->mod_wire(wire("z", 0, 0), 0, 0);
  // A zero wire stays never true after an extension, but not once a not is applied.
  EXPECT_TRUE(scaled->never(0, &log));
  ModWire* notted = m->mod_wire(wire("n", 0, 0), 1, 0);
  notted->invert_not();
  EXPECT_FALSE(notted->never(0, &log));
}

TEST_F(ModWireTest, CopiesAndConstants) {
  Wire* a = wire("a", -8, 7);
  ModWire* r = m->mod_wire(a, 1, -1);
  r->set_unsigned();
  m->mod_node(kOpeLet, m->tmp_wire(), r);
  // The copy keeps the fields and the node but starts with a link counter of 0 and is not added to
  // the wire's readers.
  ModWire* d = ModWire::dup(r);
  ASSERT_NE(d, r);
  EXPECT_EQ(d->_link_counter, 0);
  EXPECT_EQ(d->_wire, a);
  EXPECT_EQ(d->_lg_left, 1);
  EXPECT_EQ(d->_st_right, 1);
  EXPECT_TRUE(d->_force_unsigned);
  EXPECT_EQ(d->_node, r->_node);
  EXPECT_EQ(std::count(a->dests.begin(), a->dests.end(), d), 0); // not a reader
  EXPECT_EQ(ModWire::dup(nullptr), nullptr);

  // A copy of null is an empty operand with range 0.
  ModWire orphan(static_cast<const ModWire*>(nullptr));
  EXPECT_EQ(orphan._wire, nullptr);
  EXPECT_EQ(orphan.minimum(), 0);

  ModWire* c = m->mod_wire(int64_t{9}, false);
  EXPECT_FALSE(c->certain());
  // The uncertain constant 9 needs 4 bits.
  EXPECT_EQ(c->mod_width(), 4);
  EXPECT_FALSE(c->modified());
  // copy takes r's wire and shifts but keeps c's own unsigned setting; set_const_value returns it
  // to an unmodified constant, and -2 needs 2 bits.
  c->copy(r);
  EXPECT_EQ(c->_wire, a);
  EXPECT_EQ(c->_st_right, 1);
  EXPECT_FALSE(c->_force_unsigned); // kept
  c->set_const_value(-2);
  EXPECT_EQ(c->_wire, nullptr);
  EXPECT_FALSE(c->modified());
  EXPECT_EQ(c->minimum(), -2);
  EXPECT_EQ(c->mod_width(), 2);

  // set_flag_range forces the range 0..1 and the unsigned setting, and returns the operand so the
  // call can be chained.
  ModWire* flag = m->mod_wire(a)->set_flag_range();
  EXPECT_EQ(flag->minimum(), 0);
  EXPECT_EQ(flag->maximum(), 1);
  EXPECT_TRUE(flag->_force_unsigned);
}

TEST_F(ModWireTest, RefreshReportsReductionsAndTopDropsOnBias) {
  Wire* w = wire("w", 0, 15, 3);
  ModWire* r = m->mod_wire(w);
  r->_ope = kOpeOr;
  // Marking the range invalid makes minimum() refresh it, and the refresh logs the reduction or
  // top drop found on the biased wire.
  r->_valid = false;
  r->minimum();
  EXPECT_EQ(last_log(),
            "*** error(set_wire_values): reduction ope on bias at module(top_0), mod_wire(|w)");
  ModWire* s = m->mod_wire(w);
  s->_st_left = 1;
  s->_valid = false;
  s->minimum();
  EXPECT_EQ(
      last_log(),
      "*** error(set_wire_values): st_left on bias at module(top_0), mod_wire({1'd0, w[2:0]})");
}

} // namespace
} // namespace vlm::test
