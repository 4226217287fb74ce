// Shifters. Every shift by a variable amount is a barrel shifter: one multiplexer stage
// per bit of the count, stage i shifting by 2^i when count bit i is set; the top bit of a
// signed count weighs -2^(w-1) and its stage shifts the other way. Built here:
//   - the user shift operators shl_all, shr_all and the pos/neg variants with their coders;
//   - the exponent aligners shl_gt / shr_lt of addition and comparison, with the complete
//     shifters shl, shlb, shr, shrb they use;
//   - shift_left / shift_right and their single stages (negated add and subtract, to_int2);
//   - make_shift, a left shifter in a child module of its own (to_int, to_fix).
// All shifters read the mantissa's bias-free form and produce a bias-free result. A left
// shift appends zero bits; a right shift drops low bits, which rounds towards minus
// infinity.
//
// A variable count that carries a bias is shifted by the value it represents: the stages
// run over the bits of its bias-free form, so no separate offset stage is needed. Only a
// constant count (width 0) becomes an offset stage, a plain copy shifted by its value.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "graph/link.h"
#include "netlist/mod_wire.h"
#include "netlist/module.h"
#include "netlist/wire.h"
#include "ops/coders.h"
#include "ops/op_coder.h"
#include "ops/shift_ref.h"
#include "workbench/eiviron.h"
#include "workbench/messages.h"

namespace vlm {

namespace {

// Shift amounts far beyond any real width are clamped so that they stay int32 operand
// modifiers; the ranges have long overflowed (and been reported) by then.
constexpr int64_t kMaxShift = int64_t{1} << 30;

int32_t clamp_shift(int64_t k) {
  return static_cast<int32_t>(std::clamp(k, -kMaxShift, kMaxShift));
}

// 2^i as a shift amount.
int64_t stage_shift(int32_t i) {
  return i >= 30 ? kMaxShift : int64_t{1} << i;
}

std::string wire_text(const Wire* w) {
  return w ? w->str() : "null";
}

bool is_const0(const Wire* w) {
  return !w || (w->width() == 0 && w->bias == 0);
}

} // namespace

ModWire* shifted_ref(Module& m, Wire* v, int64_t k, int32_t ext) {
  if (!v)
    return nullptr;
  if (v->bias != 0 && (k != 0 || ext != 0))
    v = m.simple(v);
  if (k < 0) {
    int64_t keep = v->sd() ? v->width() - 1 : v->width();
    k = std::max(k, -keep);
    if (v->width() + k <= 0)
      return m.mod_wire(int64_t{0}, v->certain);
  }
  return m.mod_wire(v, ext, clamp_shift(k));
}

namespace {

// The bias-free wire v shifted by k (left when positive), extended on the left so that it
// is at least `width` bits wide.
ModWire* shifted(Module& m, Wire* v, int64_t k, int32_t width) {
  int64_t kept = k;
  if (k < 0)
    kept = std::max(k, -static_cast<int64_t>(v->sd() ? v->width() - 1 : v->width()));
  int64_t natural = static_cast<int64_t>(v->width()) + kept;
  int32_t ext = static_cast<int32_t>(std::max<int64_t>(0, width - natural));
  return shifted_ref(m, v, k, ext);
}

struct Span {
  int64_t lo = 0;
  int64_t hi = 0;
};

// The values of v and of v shifted by k (ex_val is monotone, so the extremes suffice).
Span span_shift(Module& m, const Wire* v, int64_t k) {
  int64_t a = Uty::ex_val(v->minimum, k, &m);
  int64_t b = Uty::ex_val(v->maximum, k, &m);
  return {std::min(v->minimum, a), std::max(v->maximum, b)};
}

// The values of v shifted by any count in [lo, hi] (sign -1 for a right shift).
Span span_count(Module& m, const Wire* v, int64_t lo, int64_t hi, int sign) {
  int64_t c[4] = {Uty::ex_val(v->minimum, sign * lo, &m), Uty::ex_val(v->minimum, sign * hi, &m),
                  Uty::ex_val(v->maximum, sign * lo, &m), Uty::ex_val(v->maximum, sign * hi, &m)};
  return {*std::min_element(c, c + 4), *std::max_element(c, c + 4)};
}

// One stage built directly: out = sel ? (v shifted by k) : v. The range spans both unless
// a final range is given (the last stage of a shifter takes the range of the whole shift).
void stage_node(Module& m, Wire* out, ModWire* sel, Wire* v, int64_t k, const Span* final_span) {
  Span s = final_span ? *final_span : span_shift(m, v, k);
  out->set_prop(v->certain, s.lo, s.hi, 0);
  int32_t w = out->width();
  ModWire* a = shifted(m, v, k, w);
  ModWire* b = m.mod_wire(v, std::max(0, w - v->width()), 0);
  m.mod_node(kOpeMpx, out, sel, a, b);
}

// A shift by a constant k: out = v shifted by k (a copy), with the shifted range.
void const_shift(Module& m, Wire* out, Wire* v, int64_t k) {
  ModWire* r = shifted(m, v, k, 0);
  int64_t lo = Uty::ex_val(v->minimum, k, &m);
  int64_t hi = Uty::ex_val(v->maximum, k, &m);
  out->set_prop(v->certain, lo, hi, 0);
  m.mod_node(kOpeLet, out, r);
}

// The shift count as the barrel shifters see it: a constant, or the bias-free wire whose
// bits drive the stages.
struct Count {
  Wire* c = nullptr; // bias-free count; nullptr for a constant count
  int64_t value = 0; // the constant
  int64_t lo = 0;    // smallest represented value
  int64_t hi = 0;    // largest represented value
  bool is_signed = false;
  int32_t width = 0;
};

Count count_of(Module& m, Wire* cnt) {
  Count n;
  if (!cnt || cnt->width() == 0) {
    n.value = cnt ? cnt->bias : 0;
    n.lo = n.hi = n.value;
    return n;
  }
  n.c = m.simple(cnt);
  n.lo = n.c->minimum;
  n.hi = n.c->maximum;
  n.is_signed = n.c->sd();
  n.width = n.c->width();
  return n;
}

// One step of shl_all / shr_all: a stage on count bit `bit` (or, for bit -1, the
// unconditional offset of a constant count) shifting by `shift`, on a wire named `name`
// unless it is the last step, which drives `out`.
struct Step {
  int32_t bit;
  int64_t shift;
  std::string name;
};

void shift_all(Module& m, Wire* out, Wire* in1, Wire* cnt, const std::string& name, bool left) {
  if (!out)
    return;
  Wire* v = in1 ? m.simple(in1) : nullptr;
  if (!v) {
    out->set_prop(true, 0, 0, 0);
    return;
  }
  Count n = count_of(m, cnt);
  int32_t magnitude = n.is_signed ? n.width - 1 : n.width;
  int32_t top = n.width - 1;
  int64_t dir = left ? 1 : -1;
  std::vector<Step> steps;
  auto magnitude_steps = [&] {
    for (int32_t i = 0; i < magnitude; ++i)
      steps.push_back({i, dir * stage_shift(i), name + "_" + std::to_string(i)});
  };
  if (left) {
    magnitude_steps();
    if (!n.c && n.value != 0)
      steps.push_back({-1, n.value, name + "_b"});
    if (n.is_signed)
      steps.push_back({top, -stage_shift(top), name + "_s"});
  } else {
    if (n.is_signed)
      steps.push_back({top, stage_shift(top), name + "_s"});
    if (!n.c && n.value != 0)
      steps.push_back({-1, -n.value, name + "_b"});
    magnitude_steps();
  }
  Span final_span = span_count(m, v, n.lo, n.hi, left ? 1 : -1);
  if (steps.empty()) {
    m.let(out, m.mod_wire(v));
  } else {
    for (size_t i = 0; i < steps.size(); ++i) {
      const Step& st = steps[i];
      bool last = i + 1 == steps.size();
      Wire* w = last ? out : m.new_wire(st.name);
      if (st.bit < 0)
        const_shift(m, w, v, st.shift);
      else
        stage_node(m, w, m.mod_bit(n.c, st.bit), v, st.shift, last ? &final_span : nullptr);
      v = w;
    }
  }
  out->set_prop(in1->certain, final_span.lo, final_span.hi, 0);
}

// shl_pos, shr_pos, shl_neg, shr_neg: a shift that applies only for counts of one sign.
// `left`: the shift of a positive count is to the left; `on_negative`: the shift applies
// to negative counts (by the count's magnitude).
void shift_gated(Module& m, Wire* out, Wire* in1, Wire* cnt, const std::string& name, bool left,
                 bool on_negative) {
  if (!out)
    return;
  int64_t lo = cnt ? cnt->s_min() : 0;
  int64_t hi = cnt ? cnt->s_max() : 0;
  // On negative counts the shift by the magnitude is the opposite shift by the count.
  bool shift_left_all = left != on_negative;
  auto shift_into = [&](Wire* w, Wire* data) {
    if (shift_left_all)
      m.shl_all(w, data, cnt, name);
    else
      m.shr_all(w, data, cnt, name);
  };
  if (!on_negative) {
    if (lo >= 0) {
      shift_into(out, in1);
      return;
    }
    if (hi <= 0) {
      m.let(out, m.mod_wire(in1));
      return;
    }
  } else {
    if (hi < 0) {
      shift_into(out, in1);
      return;
    }
    if (lo >= 0) {
      m.let(out, m.mod_wire(in1));
      return;
    }
  }
  Wire* v = in1 ? m.simple(in1) : nullptr;
  if (!v) {
    out->set_prop(true, 0, 0, 0);
    return;
  }
  Wire* t = m.new_wire(name + "_out");
  shift_into(t, on_negative ? v : in1);
  Wire* when_neg = on_negative ? t : v;
  Wire* when_pos = on_negative ? v : t;
  out->set_prop(in1->certain, std::min(t->minimum, v->minimum), std::max(t->maximum, v->maximum),
                0);
  int32_t w = out->width();
  m.mod_node(kOpeMpx, out, m.mod_sgn(cnt),
             m.mod_wire(when_neg, std::max(0, w - when_neg->width()), 0),
             m.mod_wire(when_pos, std::max(0, w - when_pos->width()), 0));
}

// ---- Complete shifters of the aligners ----

// The bias-free data of a shifter; nullptr for missing data or the constant 0.
Wire* data_of(Module& m, Wire* data) {
  if (is_const0(data))
    return nullptr;
  return m.simple(data);
}

enum class Full { kShl, kShlb, kShr, kShrb };

// out = data shifted by the never-negative (shl, shr) or signed (shlb, shrb, whose sign
// bit is skipped) count, one stage per count bit.
void full_shifter(Module& m, Full kind, Wire* out, Wire* data, Wire* count,
                  const std::string& name) {
  if (!out)
    return;
  Wire* v = data_of(m, data);
  if (!v) {
    out->set_prop(true, 0, 0, 0);
    return;
  }
  Wire* d = count ? m.simple(count) : nullptr;
  int32_t w = d ? d->width() : 0;
  bool skip_sign = kind == Full::kShlb || kind == Full::kShrb;
  int32_t stages = skip_sign ? w - 1 : w;
  if (stages <= 0) {
    m.let(out, m.mod_wire(v));
    return;
  }
  for (int32_t s = 0; s < stages; ++s) {
    // shr runs from the top bit down; the others from bit 0 up.
    int32_t i = kind == Full::kShr ? stages - 1 - s : s;
    bool last = s + 1 == stages;
    Wire* stage = last ? out : m.new_wire("w" + name + "_" + std::to_string(i));
    int64_t k = stage_shift(i);
    switch (kind) {
    case Full::kShl:
      stage_node(m, stage, m.mod_bit(d, i), v, k, nullptr);
      break;
    case Full::kShlb:
      stage_node(m, stage, m.mod_bit(d, i), v, std::min<int64_t>(k, v->width()), nullptr);
      break;
    case Full::kShrb:
      stage_node(m, stage, m.mod_bit(d, i), v, -std::min<int64_t>(k, v->width()), nullptr);
      break;
    case Full::kShr: {
      // The top bit of a signed count weighs -2^i: its stage shifts left.
      int64_t sh = (d->sd() && i == w - 1) ? k : -k;
      m.mpx(stage, m.mod_bit(d, i), shifted(m, v, sh, 0), m.mod_wire(v));
      break;
    }
    }
    v = stage;
  }
}

// ---- Exponent aligners ----

// A copy of w into out (the constant 0 for a missing w).
void copy_into(Module& m, Wire* out, Wire* w) {
  if (out)
    m.let(out, m.mod_wire(w));
}

// shl_gt (left): align in1 (exponent cnt1) to min(cnt1, cnt2) by shifting it left when
// cnt1 is the larger. shr_lt (!left): align to max(cnt1, cnt2) by shifting right when cnt1
// is the smaller. out_cnt, when given, receives the exponent aligned to.
void align(Module& m, Wire* out, Wire* out_cnt, Wire* in1, Wire* cnt1, Wire* cnt2,
           const std::string& name, bool left) {
  if (!out)
    out = m.tmp_wire();
  bool const1 = !cnt1 || cnt1->width() == 0;
  bool const2 = !cnt2 || cnt2->width() == 0;
  if (const1 && const2) {
    int64_t c1 = cnt1 ? cnt1->bias : 0;
    int64_t c2 = cnt2 ? cnt2->bias : 0;
    if (left ? c1 <= c2 : c1 >= c2) {
      copy_into(m, out, in1);
      copy_into(m, out_cnt, cnt1);
      return;
    }
    int64_t k = c1 - c2; // positive for shl_gt, negative (a right shift) for shr_lt
    if (!in1 || in1->width() == 0)
      out->set_prop(true, 0, 0, Uty::ex_val(in1 ? in1->bias : 0, k, &m));
    else
      const_shift(m, out, m.simple(in1), k);
    if (in1)
      out->certain = in1->certain;
    copy_into(m, out_cnt, cnt2);
    return;
  }
  int64_t lo1 = cnt1 ? cnt1->s_min() : 0, hi1 = cnt1 ? cnt1->s_max() : 0;
  int64_t lo2 = cnt2 ? cnt2->s_min() : 0, hi2 = cnt2 ? cnt2->s_max() : 0;
  if (left ? hi1 <= lo2 : lo1 >= hi2) {
    copy_into(m, out, in1);
    copy_into(m, out_cnt, cnt1);
    return;
  }
  Wire* diff = left ? m.sub("dexp" + name, m.mod_wire(cnt1), m.mod_wire(cnt2))
                    : m.sub("dexp" + name, m.mod_wire(cnt2), m.mod_wire(cnt1));
  Wire* d = m.simple(diff);
  if (d->s_min() >= 0) {
    full_shifter(m, left ? Full::kShl : Full::kShr, out, in1, d, name);
    copy_into(m, out_cnt, cnt2);
    return;
  }
  Wire* w = m.new_wire("w" + name);
  full_shifter(m, left ? Full::kShlb : Full::kShrb, w, in1, d, name);
  m.mpx(out, m.mod_sgn(d), m.mod_wire(in1), m.mod_wire(w));
  if (out_cnt)
    m.mpx(out_cnt, m.mod_sgn(d), m.mod_wire(cnt1), m.mod_wire(cnt2));
}

// ---- Single stages of shift_left / shift_right ----

// One stage: out (or a new wire `name`) = count bit `bit` ? data shifted : data, shifted
// left by 2^bit (`left`) or right, the other way for the top bit of a signed count.
Wire* bit_stage(Module& m, Wire* out, const std::string& name, bool named, Wire* data, Wire* count,
                int32_t bit, bool left) {
  if (!named && !out) {
    m.add_log("*** error(shift_left): out is null. in1(" + wire_text(data) + "), cnt(" +
              wire_text(count) + "), bit(" + std::to_string(bit) + ")");
    return nullptr;
  }
  const std::string& tag = named ? name : m._name;
  int32_t cw = count ? count->width() : 0;
  if (count && count->bias != 0)
    m.add_log("*** error(shl:" + tag + "): s_cnt has bias(" + std::to_string(count->bias) + ")");
  if (bit < 0 || bit >= cw)
    m.add_log("*** error(shl:" + tag + "): bit(" + std::to_string(bit) + ") >= s_cnt->width(" +
              std::to_string(cw) + ")");
  if (is_const0(data)) {
    if (named)
      return m.new_wire(name, true, 0, 0, 0);
    out->set_prop(true, 0, 0, 0);
    return out;
  }
  int64_t sh = left ? stage_shift(bit) : -stage_shift(bit);
  if (count && count->sd() && bit == cw - 1)
    sh = -sh;
  ModWire* sel = (count && bit >= 0 && bit < cw) ? m.mod_bit(count, bit) : nullptr;
  ModWire* a = nullptr;
  ModWire* b = nullptr;
  if (data->width() == 0) {
    a = m.mod_wire(Uty::ex_val(data->bias, sh, &m), data->certain);
    b = m.mod_wire(data->bias, data->certain);
  } else {
    Wire* v = m.simple(data);
    Span s = span_shift(m, v, sh);
    int32_t w = Uty::width(s.lo, s.hi);
    a = shifted(m, v, sh, w);
    b = m.mod_wire(v, std::max(0, w - v->width()), 0);
  }
  return named ? m.mpx(name, sel, a, b) : m.mpx(out, sel, a, b);
}

// shift_left / shift_right into a new wire `name` (or into `out`): stage names are
// "work_" + ext + bit for the named form and "work_" + bit for the driving form.
Wire* shift_by(Module& m, Wire* out, const std::string& name, const std::string& ext, Wire* data,
               Wire* count, bool left) {
  bool named = !out;
  if (is_const0(count)) {
    if (named)
      return data;
    m.let(out, m.mod_wire(data));
    return out;
  }
  if (!data) {
    if (named)
      return nullptr;
    out->set_prop(true, 0, 0, 0);
    return out;
  }
  Wire* v = m.simple(data);
  if (count->width() == 0) {
    Wire* res = named ? m.new_wire(name) : out;
    const_shift(m, res, v, left ? count->bias : -count->bias);
    return res;
  }
  Wire* c = m.simple(count);
  int32_t w = c->width();
  for (int32_t s = 0; s < w; ++s) {
    int32_t i = left ? s : w - 1 - s;
    bool last = s + 1 == w;
    std::string stage_name = "work_" + (named ? ext : std::string()) + std::to_string(i);
    if (last)
      v = named ? bit_stage(m, nullptr, name, true, v, c, i, left)
                : bit_stage(m, out, "", false, v, c, i, left);
    else
      v = bit_stage(m, nullptr, stage_name, true, v, c, i, left);
  }
  return v;
}

} // namespace

// ---- User shift operators ----

void Module::shl_all(Wire* out, Wire* in1, Wire* cnt, const std::string& name) {
  shift_all(*this, out, in1, cnt, name, true);
}
void Module::shr_all(Wire* out, Wire* in1, Wire* cnt, const std::string& name) {
  shift_all(*this, out, in1, cnt, name, false);
}
void Module::shl_pos(Wire* out, Wire* in1, Wire* cnt, const std::string& name) {
  shift_gated(*this, out, in1, cnt, name, true, false);
}
void Module::shr_pos(Wire* out, Wire* in1, Wire* cnt, const std::string& name) {
  shift_gated(*this, out, in1, cnt, name, false, false);
}
void Module::shl_neg(Wire* out, Wire* in1, Wire* cnt, const std::string& name) {
  shift_gated(*this, out, in1, cnt, name, true, true);
}
void Module::shr_neg(Wire* out, Wire* in1, Wire* cnt, const std::string& name) {
  shift_gated(*this, out, in1, cnt, name, false, true);
}

// ---- Exponent aligners ----

void Module::shl_gt(Wire* out, Wire* out_cnt, Wire* in1, Wire* cnt1, Wire* cnt2,
                    const std::string& name) {
  if (!in1)
    add_log("*** warning(shl_gt: in1 is null");
  align(*this, out, out_cnt, in1, cnt1, cnt2, name, true);
}
void Module::shl_gt(Wire* out, Wire* in1, Wire* cnt1, Wire* cnt2, const std::string& name) {
  if (!in1)
    add_log("*** warning(shl_gt): in1 is null");
  align(*this, out, nullptr, in1, cnt1, cnt2, name, true);
}
void Module::shr_lt(Wire* out, Wire* out_cnt, Wire* in1, Wire* cnt1, Wire* cnt2,
                    const std::string& name) {
  if (!in1)
    add_log("*** warning(shl_lt: in1 is null");
  align(*this, out, out_cnt, in1, cnt1, cnt2, name, false);
}
void Module::shr_lt(Wire* out, Wire* in1, Wire* cnt1, Wire* cnt2, const std::string& name) {
  if (!in1)
    add_log("*** warning(shl_lt: in1 is null");
  align(*this, out, nullptr, in1, cnt1, cnt2, name, false);
}

void Module::shl(Wire* out, Wire* data, Wire* count, const std::string& name) {
  full_shifter(*this, Full::kShl, out, data, count, name);
}
void Module::shlb(Wire* out, Wire* data, Wire* count, const std::string& name) {
  full_shifter(*this, Full::kShlb, out, data, count, name);
}
void Module::shr(Wire* out, Wire* data, Wire* count, const std::string& name) {
  full_shifter(*this, Full::kShr, out, data, count, name);
}
void Module::shrb(Wire* out, Wire* data, Wire* count, const std::string& name) {
  full_shifter(*this, Full::kShrb, out, data, count, name);
}

// ---- shift_left / shift_right ----

Wire* Module::shift_left(const std::string& name, const std::string& ext, Wire* data, Wire* count) {
  return shift_by(*this, nullptr, name, ext, data, count, true);
}
Wire* Module::shift_right(const std::string& name, const std::string& ext, Wire* data,
                          Wire* count) {
  return shift_by(*this, nullptr, name, ext, data, count, false);
}
void Module::shift_left(Wire* out, Wire* data, Wire* count) {
  if (!out)
    return;
  shift_by(*this, out, "", "", data, count, true);
}

void Module::shl(Wire* out, Wire* data, Wire* count, int32_t bit) {
  bit_stage(*this, out, "", false, data, count, bit, true);
}
Wire* Module::shl(const std::string& name, Wire* data, Wire* count, int32_t bit) {
  return bit_stage(*this, nullptr, name, true, data, count, bit, true);
}
void Module::shr(Wire* out, Wire* data, Wire* count, int32_t bit) {
  bit_stage(*this, out, "", false, data, count, bit, false);
}
Wire* Module::shr(const std::string& name, Wire* data, Wire* count, int32_t bit) {
  return bit_stage(*this, nullptr, name, true, data, count, bit, false);
}

// ---- Left shifter in a child module ----

void Module::add_shl(Wire* wou, Wire* win, Wire* cnt, int32_t i) {
  if (!wou || !win)
    return;
  Wire* v = simple(win);
  Span s = span_shift(*this, v, stage_shift(i));
  int32_t w = Uty::width(s.lo, s.hi);
  mpx(wou, cnt ? mod_bit(cnt, i) : nullptr, shifted(*this, v, stage_shift(i), w),
      mod_wire(v, std::max(0, w - v->width()), 0));
  wou->set_prop(v->certain, s.lo, s.hi, 0);
}

void Module::add_shr(Wire* wou, Wire* win, Wire* cnt, int32_t i) {
  if (!wou || !win)
    return;
  Wire* v = simple(win);
  mpx(wou, cnt ? mod_bit(cnt, i) : nullptr, shifted(*this, v, -stage_shift(i), 0), mod_wire(v));
  wou->set_prop(v->certain, std::min<int64_t>(v->minimum, 0), std::max<int64_t>(v->maximum, 0), 0);
}

void Module::make_shift(Wire* out, Wire* in, Wire* cnt, bool right) {
  if (!out || !in)
    return;
  if (in->bias != 0)
    add_log("*** error(make_shift): in1 should be simple");
  int64_t dir = right ? -1 : 1;
  if (!cnt || cnt->width() == 0) {
    int64_t k = dir * (cnt ? cnt->bias : 0);
    if (in->width() == 0)
      out->set_prop(in->certain, 0, 0, Uty::ex_val(in->bias, k, this));
    else
      const_shift(*this, out, simple(in), k);
    return;
  }
  Module* child = arena().make<Module>("_shift", this, _list, _eiviron, _errors, ln);
  Wire* l_in = arena().make<Wire>("in1", child);
  child->add_inport(in, l_in);
  Wire* l_cnt = arena().make<Wire>("cnt", child);
  child->add_inport(cnt, l_cnt);
  Wire* l_out = arena().make<Wire>("out", child);
  // The stages run over the bits of the count's bias-free form, so a count with a bias
  // shifts by the value it represents.
  Wire* c = child->simple(l_cnt);
  int32_t w = c->width();
  Wire* v = l_in;
  if (w == 0)
    child->let(l_out, child->mod_wire(v));
  for (int32_t i = 0; i < w; ++i) {
    bool last = i + 1 == w;
    Wire* stage = last ? l_out : child->new_wire("wk_" + std::to_string(i) + "b");
    if (c->sd() && i == w - 1) {
      if (right)
        child->add_shl(stage, v, c, i);
      else
        child->add_shr(stage, v, c, i);
    } else {
      if (right)
        child->add_shr(stage, v, c, i);
      else
        child->add_shl(stage, v, c, i);
    }
    v = stage;
  }
  l_out->certain = in->certain;
  child->add_outport(out, l_out);
  out->certain = in->certain;
}

// ---- Coders of the user shift operators ----

namespace {

using ShiftBuilder = void (Module::*)(Wire*, Wire*, Wire*, const std::string&);

// The stage names of a user shift start with "work". A second shift built into the same
// module would declare its stage wires again under the same names, which no Verilog tool
// accepts; it takes "work1", "work2", ... instead.
std::string work_name(const Module* m) {
  auto taken = [m](const std::string& base) {
    const std::string prefix = base + "_";
    for (const Node* n : m->_nodes)
      if (n->_left_wire && n->_left_wire->name.compare(0, prefix.size(), prefix) == 0)
        return true;
    return false;
  };
  std::string base = "work";
  for (int i = 1; taken(base); ++i)
    base = "work" + std::to_string(i);
  return base;
}

bool shift_coder(Module* module, Func* func, IndentedList* list, Eiviron* eiviron,
                 Errors* coder_errors, ShiftBuilder builder) {
  if (!Coders::io_check(func, 2, 1, list, eiviron, coder_errors))
    return false;
  Link* in1 = func->inports[0]->link;
  Link* in2 = func->inports[1]->link;
  Link* out = out_link(module, func);
  (module->*builder)(out->man, in1->man, in2->man, work_name(module));
  out->exp = nullptr;
  out->of = nullptr;
  out->uf = nullptr;
  out->nan = nullptr;
  out->set_certain(in1->certain());
  return coded(func, out);
}

} // namespace

bool Coders::shl_all_coder(Module* module, Func* func, IndentedList* list, Eiviron* eiviron,
                           Errors* coder_errors) {
  return shift_coder(module, func, list, eiviron, coder_errors, &Module::shl_all);
}
bool Coders::shr_all_coder(Module* module, Func* func, IndentedList* list, Eiviron* eiviron,
                           Errors* coder_errors) {
  return shift_coder(module, func, list, eiviron, coder_errors, &Module::shr_all);
}
bool Coders::shl_pos_coder(Module* module, Func* func, IndentedList* list, Eiviron* eiviron,
                           Errors* coder_errors) {
  return shift_coder(module, func, list, eiviron, coder_errors, &Module::shl_pos);
}
bool Coders::shr_pos_coder(Module* module, Func* func, IndentedList* list, Eiviron* eiviron,
                           Errors* coder_errors) {
  return shift_coder(module, func, list, eiviron, coder_errors, &Module::shr_pos);
}
bool Coders::shl_neg_coder(Module* module, Func* func, IndentedList* list, Eiviron* eiviron,
                           Errors* coder_errors) {
  return shift_coder(module, func, list, eiviron, coder_errors, &Module::shl_neg);
}
bool Coders::shr_neg_coder(Module* module, Func* func, IndentedList* list, Eiviron* eiviron,
                           Errors* coder_errors) {
  return shift_coder(module, func, list, eiviron, coder_errors, &Module::shr_neg);
}

} // namespace vlm
