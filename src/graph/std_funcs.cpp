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

struct StdFuncRow {
  const char* name;
  int32_t incnt;
  int32_t outcnt;
  Coder coder;
};

// clang-format off
const std::array<StdFuncRow, 77> std_func_rows = {{
    {"mod", 9, 1, nullptr}, // 0 Coders::mod_coder
    {"shl_all", 2, 1, nullptr}, // 1 Coders::shl_all_coder
    {"shr_all", 2, 1, nullptr}, // 2 Coders::shr_all_coder
    {"shl_pos", 2, 1, nullptr}, // 3 Coders::shl_pos_coder
    {"shr_pos", 2, 1, nullptr}, // 4 Coders::shr_pos_coder
    {"shl_neg", 2, 1, nullptr}, // 5 Coders::shl_neg_coder
    {"shr_neg", 2, 1, nullptr}, // 6 Coders::shr_neg_coder
    {"_ge", 2, 1, nullptr}, // 7 Coders::ge_coder
    {"ge", 2, 1, nullptr}, // 8 Coders::ge_coder
    {"_lt", 2, 1, nullptr}, // 9 Coders::lt_coder
    {"lt", 2, 1, nullptr}, // 10 Coders::lt_coder
    {"_ne", 2, 1, nullptr}, // 11 Coders::ne_coder
    {"ne", 2, 1, nullptr}, // 12 Coders::ne_coder
    {"_eq", 2, 1, nullptr}, // 13 Coders::eq_coder
    {"eq", 2, 1, nullptr}, // 14 Coders::eq_coder
    {"_gt", 2, 1, nullptr}, // 15 Coders::gt_coder
    {"gt", 2, 1, nullptr}, // 16 Coders::gt_coder
    {"_le", 2, 1, nullptr}, // 17 Coders::le_coder
    {"le", 2, 1, nullptr}, // 18 Coders::le_coder
    {"_let", 1, 1, &Coders::let_coder}, // 19
    {"let", 2, 1, &Coders::let_coder}, // 20
    {"_neg", 1, 1, &Coders::neg_coder}, // 21
    {"neg", 1, 1, &Coders::neg_coder}, // 22
    {"nan", 1, 1, &Coders::nan_coder}, // 23
    {"inport", 1, 1, &Coders::inport_coder}, // 24
    {"outport", 1, 1, &Coders::outport_coder}, // 25
    {"_add", 2, 1, nullptr}, // 26 Coders::add_coder
    {"add", 2, 1, nullptr}, // 27 Coders::add_coder
    {"_sub", 2, 1, nullptr}, // 28 Coders::sub_coder
    {"sub", 2, 1, nullptr}, // 29 Coders::sub_coder
    {"_neg_add", 2, 1, nullptr}, // 30 Coders::neg_add_coder
    {"neg_add", 2, 1, nullptr}, // 31 Coders::neg_add_coder
    {"_neg_sub", 2, 1, nullptr}, // 32 Coders::neg_sub_coder
    {"neg_sub", 2, 1, nullptr}, // 33 Coders::neg_sub_coder
    {"_link_mul", 2, 1, nullptr}, // 34 Coders::link_mul_coder
    {"_mul", 2, 1, nullptr}, // 35 Coders::mul_coder
    {"mul", 2, 1, nullptr}, // 36 Coders::mul_coder
    {"_mull", 2, 1, nullptr}, // 37 Coders::mull_coder
    {"mull", 2, 1, nullptr}, // 38 Coders::mull_coder
    {"_div", 2, 1, nullptr}, // 39 Coders::div_coder
    {"div", 2, 1, nullptr}, // 40 Coders::div_coder
    {"_div2", 2, 2, nullptr}, // 41 Coders::div2_coder
    {"div2", 2, 2, nullptr}, // 42 Coders::div2_coder
    {"norm_us", 1, 1, nullptr}, // 43 Coders::norm_us_coder
    {"norm", 2, 1, nullptr}, // 44 Coders::norm_coder
    {"sqrt", 1, 1, nullptr}, // 45 Coders::sqrt_coder
    {"sqrt2", 2, 1, nullptr}, // 46 Coders::sqrt2_coder
    {"_pow", 2, 1, nullptr}, // 47 Coders::power_coder
    {"pow", 2, 1, nullptr}, // 48 Coders::power_coder
    {"pow2", 2, 5, nullptr}, // 49 Coders::power2_coder
    {"to_uncertain", 1, 1, nullptr}, // 50 Coders::tounc_coder
    {"to_certain", 1, 1, nullptr}, // 51 Coders::toctn_coder
    {"full_fix", 1, 1, nullptr}, // 52 Coders::fullfix_coder
    {"to_int", 1, 1, nullptr}, // 53 Coders::toint_coder
    {"to_int2", 1, 1, nullptr}, // 54 Coders::toint2_coder
    {"_if", 3, 1, nullptr}, // 55 Coders::if_coder
    {"if", 3, 1, nullptr}, // 56 Coders::if_coder
    {"_and", 2, 1, nullptr}, // 57 Coders::and_coder
    {"and", 2, 1, nullptr}, // 58 Coders::and_coder
    {"_or", 2, 1, nullptr}, // 59 Coders::or_coder
    {"or", 2, 1, nullptr}, // 60 Coders::or_coder
    {"_exor", 2, 1, nullptr}, // 61 Coders::exor_coder
    {"exor", 2, 1, nullptr}, // 62 Coders::exor_coder
    {"_not", 1, 1, nullptr}, // 63 Coders::not_coder
    {"not", 1, 1, nullptr}, // 64 Coders::not_coder
    {"_notnot", 1, 1, nullptr}, // 65 Coders::notnot_coder
    {"notnot", 1, 1, nullptr}, // 66 Coders::notnot_coder
    {"_signot", 1, 1, nullptr}, // 67 Coders::signot_coder
    {"signot", 1, 1, nullptr}, // 68 Coders::signot_coder
    {"_signotnot", 1, 1, nullptr}, // 69 Coders::signotnot_coder
    {"signotnot", 1, 1, nullptr}, // 70 Coders::signotnot_coder
    {"of", 1, 1, nullptr}, // 71 Coders::of_coder
    {"uf", 1, 1, nullptr}, // 72 Coders::uf_coder
    {"reduce", 1, 1, nullptr}, // 73 Coders::reduce_coder
    {"reduce2", 2, 1, nullptr}, // 74 Coders::reduce2_coder
    {"clip", 1, 1, nullptr}, // 75 Coders::clip_coder
    {"to_fix", 2, 1, nullptr}, // 76 Coders::tofix_coder
}};
// clang-format on

} // namespace

const Coder procedure_coder = &Coders::fd_coder;

StdFunc::StdFunc(std::string name, int32_t incnt, int32_t outcnt, Coder coder)
    : name(std::move(name)), coder(coder) {
  for (int32_t i = 1; i <= incnt; ++i)
    invar_names.push_back("in" + std::to_string(i));
  if (outcnt == 1)
    outvar_names.push_back("out");
  else
    for (int32_t i = 1; i <= outcnt; ++i)
      outvar_names.push_back("out" + std::to_string(i));
}

const std::vector<StdFunc>& std_funcs() {
  static const std::vector<StdFunc> table = [] {
    std::vector<StdFunc> t;
    t.reserve(std_func_rows.size());
    for (const StdFuncRow& r : std_func_rows)
      t.emplace_back(r.name, r.incnt, r.outcnt, r.coder);
    return t;
  }();
  return table;
}

const StdFunc* find_std_func(const std::string& name) {
  for (const StdFunc& s : std_funcs())
    if (s.name == name)
      return &s;
  return nullptr;
}

} // namespace vlm
