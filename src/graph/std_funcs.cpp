// The standard-function table: every function a call can name, with its port counts and
// the coder that generates its netlist. Names with a leading "_" are the forms the
// allocator generates for operators; the others can be called by name from the source.
//
// A row whose coder is nullptr has no generator yet; the comment names the coder that
// belongs there (replace nullptr by &Coders::xxx_coder when it exists).
#include <array>

#include "graph/link.h"
#include "ops/coders.h"

namespace vlm {

namespace {

// Compile-time form of a table row. std_funcs turns the rows into StdFunc objects with port names
// on first use.
struct StdFuncRow {
  const char* name;
  int32_t incnt;
  int32_t outcnt;
  Coder coder;
};

// clang-format off
const std::array<StdFuncRow, 77> std_func_rows = {{
    {"mod", 9, 1, &Coders::mod_coder}, // 0
    {"shl_all", 2, 1, &Coders::shl_all_coder}, // 1
    {"shr_all", 2, 1, &Coders::shr_all_coder}, // 2
    {"shl_pos", 2, 1, &Coders::shl_pos_coder}, // 3
    {"shr_pos", 2, 1, &Coders::shr_pos_coder}, // 4
    {"shl_neg", 2, 1, &Coders::shl_neg_coder}, // 5
    {"shr_neg", 2, 1, &Coders::shr_neg_coder}, // 6
    {"_ge", 2, 1, &Coders::ge_coder}, // 7
    {"ge", 2, 1, &Coders::ge_coder}, // 8
    {"_lt", 2, 1, &Coders::lt_coder}, // 9
    {"lt", 2, 1, &Coders::lt_coder}, // 10
    {"_ne", 2, 1, &Coders::ne_coder}, // 11
    {"ne", 2, 1, &Coders::ne_coder}, // 12
    {"_eq", 2, 1, &Coders::eq_coder}, // 13
    {"eq", 2, 1, &Coders::eq_coder}, // 14
    {"_gt", 2, 1, &Coders::gt_coder}, // 15
    {"gt", 2, 1, &Coders::gt_coder}, // 16
    {"_le", 2, 1, &Coders::le_coder}, // 17
    {"le", 2, 1, &Coders::le_coder}, // 18
    {"_let", 1, 1, &Coders::let_coder}, // 19
    {"let", 2, 1, &Coders::let_coder}, // 20
    {"_neg", 1, 1, &Coders::neg_coder}, // 21
    {"neg", 1, 1, &Coders::neg_coder}, // 22
    {"nan", 1, 1, &Coders::nan_coder}, // 23
    {"inport", 1, 1, &Coders::inport_coder}, // 24
    {"outport", 1, 1, &Coders::outport_coder}, // 25
    {"_add", 2, 1, &Coders::add_coder}, // 26
    {"add", 2, 1, &Coders::add_coder}, // 27
    {"_sub", 2, 1, &Coders::sub_coder}, // 28
    {"sub", 2, 1, &Coders::sub_coder}, // 29
    {"_neg_add", 2, 1, &Coders::neg_add_coder}, // 30
    {"neg_add", 2, 1, &Coders::neg_add_coder}, // 31
    {"_neg_sub", 2, 1, &Coders::neg_sub_coder}, // 32
    {"neg_sub", 2, 1, &Coders::neg_sub_coder}, // 33
    {"_link_mul", 2, 1, &Coders::link_mul_coder}, // 34
    {"_mul", 2, 1, &Coders::mul_coder}, // 35
    {"mul", 2, 1, &Coders::mul_coder}, // 36
    {"_mull", 2, 1, &Coders::mull_coder}, // 37
    {"mull", 2, 1, &Coders::mull_coder}, // 38
    {"_div", 2, 1, &Coders::div_coder}, // 39
    {"div", 2, 1, &Coders::div_coder}, // 40
    {"_div2", 2, 2, &Coders::div2_coder}, // 41
    {"div2", 2, 2, &Coders::div2_coder}, // 42
    {"norm_us", 1, 1, &Coders::norm_us_coder}, // 43
    {"norm", 2, 1, &Coders::norm_coder}, // 44
    {"sqrt", 1, 1, &Coders::sqrt_coder}, // 45
    {"sqrt2", 2, 1, &Coders::sqrt2_coder}, // 46
    {"_pow", 2, 1, &Coders::power_coder}, // 47
    {"pow", 2, 1, &Coders::power_coder}, // 48
    {"pow2", 2, 5, &Coders::power2_coder}, // 49
    {"to_uncertain", 1, 1, &Coders::tounc_coder}, // 50
    {"to_certain", 1, 1, &Coders::toctn_coder}, // 51
    {"full_fix", 1, 1, &Coders::fullfix_coder}, // 52
    {"to_int", 1, 1, &Coders::toint_coder}, // 53
    {"to_int2", 1, 1, &Coders::toint2_coder}, // 54
    {"_if", 3, 1, &Coders::if_coder}, // 55
    {"if", 3, 1, &Coders::if_coder}, // 56
    {"_and", 2, 1, &Coders::and_coder}, // 57
    {"and", 2, 1, &Coders::and_coder}, // 58
    {"_or", 2, 1, &Coders::or_coder}, // 59
    {"or", 2, 1, &Coders::or_coder}, // 60
    {"_exor", 2, 1, &Coders::exor_coder}, // 61
    {"exor", 2, 1, &Coders::exor_coder}, // 62
    {"_not", 1, 1, &Coders::not_coder}, // 63
    {"not", 1, 1, &Coders::not_coder}, // 64
    {"_notnot", 1, 1, &Coders::notnot_coder}, // 65
    {"notnot", 1, 1, &Coders::notnot_coder}, // 66
    {"_signot", 1, 1, &Coders::signot_coder}, // 67
    {"signot", 1, 1, &Coders::signot_coder}, // 68
    {"_signotnot", 1, 1, &Coders::signotnot_coder}, // 69
    {"signotnot", 1, 1, &Coders::signotnot_coder}, // 70
    {"of", 1, 1, &Coders::of_coder}, // 71
    {"uf", 1, 1, &Coders::uf_coder}, // 72
    {"reduce", 1, 1, &Coders::reduce_coder}, // 73
    {"reduce2", 2, 1, &Coders::reduce2_coder}, // 74
    {"clip", 1, 1, &Coders::clip_coder}, // 75
    {"to_fix", 2, 1, &Coders::tofix_coder}, // 76
}};
// clang-format on

} // namespace

// build_call gives this coder to every nested procedure instance. The entry instance gets none.
const Coder procedure_coder = &Coders::fd_coder;

// Port names come only from the counts: 2 inputs give "in1" and "in2"; 1 output gives "out"; 2
// outputs give "out1" and "out2", as for "div2"; 5 give "out1" to "out5", as for "pow2". A count
// of 0 or below gives no ports.
StdFunc::StdFunc(std::string name, int32_t incnt, int32_t outcnt, Coder coder)
    : name(std::move(name)), coder(coder) {
  for (int32_t i = 1; i <= incnt; ++i)
    invar_names.push_back("in" + std::to_string(i));
  // A single output is named "out" without a number, while two or more are numbered from 1.
  if (outcnt == 1)
    outvar_names.push_back("out");
  else
    for (int32_t i = 1; i <= outcnt; ++i)
      outvar_names.push_back("out" + std::to_string(i));
}

// A function-local static is built once on first call, and its initialisation is thread-safe under
// C++11. The vector then lives for the rest of the program, so the pointers find_std_func returns
// into it stay valid.
const std::vector<StdFunc>& std_funcs() {
  static const std::vector<StdFunc> table = [] {
    std::vector<StdFunc> t;
    // Reserving the full row count means the vector does not reallocate while it is filled.
    t.reserve(std_func_rows.size());
    for (const StdFuncRow& r : std_func_rows)
      t.emplace_back(r.name, r.incnt, r.outcnt, r.coder);
    return t;
  }();
  return table;
}

// A linear scan over the 77 entries in table order. The "_" and plain forms are separate rows with
// their own counts: "_let" takes 1 input and "let" takes 2. An unknown name gives nullptr, which
// alloc_std_func passes on to its caller.
const StdFunc* find_std_func(const std::string& name) {
  for (const StdFunc& s : std_funcs())
    if (s.name == name)
      return &s;
  return nullptr;
}

} // namespace vlm
