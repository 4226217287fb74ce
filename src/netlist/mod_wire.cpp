// Operand references: construction, the free modifications (bit selection, extension,
// reduction, not, negation), the two range computations, the known-zero/nonzero tests and
// the Verilog operand text.
#include "netlist/mod_wire.h"

#include <algorithm>
#include <charconv>
#include <utility>

#include "netlist/module.h"
#include "netlist/wire.h"
#include "workbench/messages.h"

namespace vlm {

namespace {

int32_t clamp32(int64_t v) {
  return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// The Verilog reduction operator of a reduction code.
const char* reduction_prefix(int32_t r) {
  switch (r) {
  case kOpeAnd:
    return "&";
  case kOpeOr:
    return "|";
  case kOpeExor:
    return "^";
  default:
    return "";
  }
}

// Decimal text of `v`; with `as_unsigned`, of v taken as an unsigned 64-bit number (the
// magnitude of the most negative value).
void append_decimal(std::string& out, int64_t v, bool as_unsigned = false) {
  char buf[24];
  const auto res = as_unsigned ? std::to_chars(buf, buf + sizeof buf, static_cast<uint64_t>(v))
                               : std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, static_cast<size_t>(res.ptr - buf));
}

// "{count}'d0"
void append_zeros(std::string& out, int64_t count) {
  append_decimal(out, count);
  out += "'d0";
}

} // namespace

ModWire::ModWire(Wire* wire, int32_t d_left, int32_t d_right, Module* module) : _module(module) {
  if (d_left >= 0)
    _lg_left = d_left;
  else
    _st_left = clamp32(-static_cast<int64_t>(d_left));
  if (d_right >= 0)
    _lg_right = d_right;
  else
    _st_right = clamp32(-static_cast<int64_t>(d_right));
  _certain = wire ? wire->certain : true;

  int64_t remain = wire ? static_cast<int64_t>(wire->width()) + d_left + d_right : 0;
  if (wire && remain < 0)
    log("*** warning(ModWire): width < 0: wire(" + std::to_string(wire->width()) + "), d_left(" +
        std::to_string(d_left) + "), d_right(" + std::to_string(d_right) + ")");
  if (!wire || remain <= 0) {
    // Nothing of the wire remains: read a constant-0 temporary, keep only the extensions.
    _st_left = 0;
    _st_right = 0;
    _wire = module ? module->tmp_wire(true, 0, 0, 0) : nullptr;
    _wire_width = 0;
  } else {
    _wire = wire;
    if (wire->bias != 0 && (d_left != 0 || d_right != 0) && module)
      _wire = module->simple(wire);
    _wire_width = _wire->width();
  }
  if (_wire)
    _wire->dests.push_back(this);
  set_wire_values();
}

ModWire::ModWire(Const, int64_t const_val, bool certain, Module* module)
    : _value(const_val), _certain(certain), _minimum(const_val), _maximum(const_val),
      _module(module) {}

ModWire::ModWire(Bit, Wire* wire, int32_t bit, Module* module) : _module(module) {
  int32_t w = wire ? wire->width() : 0;
  if (wire && module && bit >= 0 && bit < w) {
    // Copy the wire and drop the copy's bias so that the bit comes from the raw vector.
    Wire* t = module->let(std::string(), module->mod_wire(wire));
    if (t) {
      t->bias = 0;
      _wire = t;
      _wire_width = t->width();
      _st_left = w - 1 - bit;
      _st_right = bit;
      _certain = wire->certain;
      _minimum = 0;
      _maximum = 1;
      _valid = false;
      return;
    }
  }
  _certain = true;
  set_const_value(0);
}

ModWire::ModWire(const ModWire* mw) {
  if (!mw) {
    set_const_value(0);
    return;
  }
  *this = *mw;
  _link_counter = 0;
}

ModWire* ModWire::dup(const ModWire* mw) {
  if (!mw || !mw->_module)
    return nullptr;
  return mw->_module->arena().make<ModWire>(mw);
}

void ModWire::set_wire(Wire* w) {
  _wire = w;
  _valid = false;
}

int64_t ModWire::minimum() {
  if (!_valid)
    set_wire_values();
  return _minimum;
}

int64_t ModWire::maximum() {
  if (!_valid)
    set_wire_values();
  return _maximum;
}

int64_t ModWire::bias() {
  if (!_valid)
    set_wire_values();
  return _bias;
}

int64_t ModWire::s_max() {
  return Uty::wadd(maximum(), bias());
}
int64_t ModWire::s_min() {
  return Uty::wadd(minimum(), bias());
}

int32_t ModWire::s_width() {
  return Uty::width(s_min(), s_max());
}

int32_t ModWire::mod_width() {
  if (!_wire)
    return Uty::width(std::min<int64_t>(0, _value), std::max<int64_t>(0, _value));
  if (_ope != 0 || _not || _notnot)
    return 1;
  return s_width();
}

bool ModWire::modified() const {
  return _lg_left != 0 || _st_left != 0 || _lg_right != 0 || _st_right != 0 || _ope != 0 || _not ||
         _neg || _notnot;
}

void ModWire::log(std::string msg) const {
  if (_module && _module->_list)
    _module->_list->Add(std::move(msg));
}

void ModWire::check_taken(const char* tag, bool own_text) {
  if (_link_counter == 0 || !_module || !_module->_list)
    return;
  IndentedList* list = _module->_list;
  std::string text = (own_text || !_wire) ? fstr(list) : _wire->str();
  log(std::string("*** error(") + tag + "): mw(" + text + ") to modify is already reffered");
}

void ModWire::const_to_wire() {
  if (!_wire && _module)
    _wire = _module->tmp_wire(_certain, 0, 0, _value);
}

void ModWire::to_bias_free() {
  if (_wire && _wire->bias != 0 && _module) {
    if (Wire* s = _module->simple(_wire))
      _wire = s;
  }
}

void ModWire::ex_left(int32_t d) {
  check_taken("ex_left", false);
  if (!_wire && _module) {
    const_to_wire();
    _value = 0;
  }
  to_bias_free();
  int64_t lg = static_cast<int64_t>(_lg_left) + d;
  if (lg < 0) {
    _st_left = clamp32(static_cast<int64_t>(_st_left) - lg);
    _lg_left = 0;
  } else {
    _lg_left = clamp32(lg);
  }
  _valid = false;
}

void ModWire::ex_right(int32_t d) {
  check_taken("ex_right", false);
  if (!_wire) {
    _value = Uty::ex_val(_value, d, _module);
    return;
  }
  to_bias_free();
  int64_t lg = static_cast<int64_t>(_lg_right) + d;
  if (lg < 0) {
    _st_right = clamp32(static_cast<int64_t>(_st_right) - lg);
    _lg_right = 0;
  } else {
    _lg_right = clamp32(lg);
  }
  _valid = false;
}

void ModWire::invert_value() {
  _value = Uty::wneg(_value);
}

void ModWire::invert_neg() {
  check_taken("invert_neg", true);
  if (!_wire) {
    set_const_value(Uty::wneg(_value));
    return;
  }
  if (_wire->width() == 0) {
    set_const_value(Uty::wneg(bias()));
    return;
  }
  to_bias_free();
  _neg = !_neg;
  _valid = false;
}

void ModWire::invert_not() {
  check_taken("invert_not", false);
  if (!_wire) {
    set_const_value(_value == 0 ? 1 : 0);
    return;
  }
  if (_wire->width() == 0) {
    set_const_value(bias() == 0 ? 1 : 0);
    return;
  }
  to_bias_free();
  _valid = false;
  if (_not) {
    _notnot = true;
    _not = false;
  } else {
    _not = true;
    _notnot = false;
  }
}

void ModWire::reduce(int32_t ope, const char* tag) {
  check_taken(tag, false);
  const_to_wire(); // the constant stays in _value as well
  to_bias_free();
  _ope = ope;
  _valid = false;
}

void ModWire::set_redand() {
  reduce(kOpeAnd, "redand");
}
void ModWire::set_redexor() {
  reduce(kOpeExor, "redexor");
}
void ModWire::set_redope(int32_t ope) {
  reduce(ope, "set_redope");
}

void ModWire::set_redor() {
  check_taken("set_redor", false);
  if (!_wire) {
    set_const_value(_value != 0 ? 1 : 0);
    return;
  }
  if (_wire->width() == 0) {
    set_const_value(bias() != 0 ? 1 : 0);
    return;
  }
  to_bias_free();
  _ope = kOpeOr;
  _valid = false;
}

void ModWire::set_const_value(int64_t v) {
  _wire = nullptr;
  _valid = false;
  _lg_left = _st_left = _lg_right = _st_right = 0;
  _ope = 0;
  _not = _notnot = _neg = false;
  _value = _minimum = _maximum = v;
  _bias = 0;
}

ModWire* ModWire::set_flag_range() {
  _minimum = 0;
  _maximum = 1;
  _bias = 0;
  _force_unsigned = true;
  return this;
}

void ModWire::copy(const ModWire* mw) {
  if (!mw)
    return;
  _wire = mw->_wire;
  _node = mw->_node;
  _lg_left = mw->_lg_left;
  _st_left = mw->_st_left;
  _lg_right = mw->_lg_right;
  _st_right = mw->_st_right;
  _certain = mw->_certain;
  _ope = mw->_ope;
  _not = mw->_not;
  _neg = mw->_neg;
  _minimum = mw->_minimum;
  _maximum = mw->_maximum;
  _bias = mw->_bias;
  _value = mw->_value;
  _valid = mw->_valid;
  _link_counter = 0;
}

void ModWire::lc_chk(IndentedList* list, const std::string& msg) {
  if (_link_counter != 0 && list)
    list->Add("*** error(lc_chk): lc(" + std::to_string(_link_counter) + ") != 0 on " + fstr(list) +
              " at " + msg);
}

// Range refresh: the operand's range from the wire's range and the modifications.
void ModWire::set_wire_values() {
  _valid = true;
  if (!_wire) {
    // A constant's range is its value; it stays marked invalid, so it is always re-read.
    set_const_value(_value);
    return;
  }
  _certain = _wire->certain;
  IndentedList* list = _module ? _module->_list : nullptr;
  // Read only for a message: the range of an operand is read millions of times.
  auto module_name = [this] { return _module ? _module->_name : std::string(); };
  if (_ope != 0 || _not || _notnot) {
    // The range of a reduced operand comes from the let-range computation.
    if (_wire->bias != 0)
      log("*** error(set_wire_values): reduction ope on bias at module(" + module_name() +
          "), mod_wire(" + fstr(list) + ")");
    return;
  }
  int64_t hi = _wire->maximum;
  int64_t lo = _wire->minimum;
  if (_st_left != 0) {
    // The dropped top bits can wrap the value anywhere in the narrower field, so the range
    // is clipped to the field and widened to reach 0.
    int32_t f = _wire->width() - _st_left;
    bool sd = _wire->sd();
    hi = std::min(hi, Uty::max_value(f, sd));
    lo = std::max(lo, Uty::min_value(f, sd));
    if (hi > 0 && lo > 0)
      lo = 0;
    else if (hi < 0 && lo < 0)
      hi = 0;
  }
  int64_t b = _wire->bias;
  auto scale = [this](int64_t v) {
    if (_st_right == 0 && _lg_right == 0)
      return v; // shifts by 0: the value itself, never an overflow
    return Uty::ex_val(Uty::ex_val(v, -static_cast<int64_t>(_st_right), _module), _lg_right,
                       _module);
  };
  hi = scale(hi);
  lo = scale(lo);
  b = scale(b);
  if (_neg) {
    _minimum = Uty::wneg(hi);
    _maximum = Uty::wneg(lo);
    _bias = Uty::wneg(b);
  } else {
    _minimum = lo;
    _maximum = hi;
    _bias = b;
  }
  // Reported once the range is stored, so that the text shows the refreshed operand.
  if (_st_left != 0 && _wire->bias != 0)
    log("*** error(set_wire_values): st_left on bias at module(" + module_name() + "), mod_wire(" +
        fstr(list) + ")");
}

// Let-range computation: the range a copy of this operand needs (without widening).
void ModWire::set_mod_values(IndentedList* /*list*/) {
  if (!_wire || _wire->width() == 0) {
    _minimum = _maximum = 0;
    return;
  }
  int64_t lo = _wire->minimum;
  int64_t hi = _wire->maximum;
  int32_t w = _wire->width();
  bool s = _wire->sd();
  if (_st_left != 0) {
    w -= _st_left;
    if (s) {
      lo = std::max(lo, Uty::sigmin(w));
      hi = std::min(hi, Uty::sigmax(w));
    } else {
      lo = std::max<int64_t>(lo, 0);
      hi = std::min(hi, Uty::unsmax(w));
    }
  }
  if (_st_right != 0) {
    lo = Uty::sar(lo, _st_right);
    hi = Uty::sar(hi, _st_right);
  }
  if (_ope != 0 || _not || _notnot) {
    lo = 0;
    hi = 1;
  }
  if (_lg_right != 0) {
    lo = Uty::shl(lo, _lg_right);
    hi = Uty::shl(hi, _lg_right);
  }
  if (_neg) {
    int64_t t = lo;
    lo = Uty::wneg(hi);
    hi = Uty::wneg(t);
  }
  _minimum = lo;
  _maximum = hi;
}

bool ModWire::ever(int32_t noise_bits, IndentedList* /*list*/) {
  if (!_wire || _wire->width() == 0)
    return _value != 0;
  if (_st_right != 0 || _st_left != 0 || _ope != 0 || _not)
    return false;
  int64_t t = _certain ? 0 : Uty::wsub(Uty::exp2(noise_bits), 1);
  return s_max() < -t || s_min() > t;
}

bool ModWire::never(int32_t noise_bits, IndentedList* /*list*/) {
  if (_not)
    return false;
  if (!_wire || _wire->width() == 0)
    return _value == 0;
  if (_lg_right != 0 || _ope != 0)
    return false;
  int64_t t = _certain ? 0 : Uty::wsub(Uty::exp2(noise_bits), 1);
  return s_max() <= t && s_min() >= -t;
}

std::string ModWire::vlog_str(int32_t width, bool neg2, IndentedList* /*list*/) {
  std::string text;
  append_vlog(text, width, neg2);
  return text;
}

// The text is appended piece by piece (a design prints millions of operands): the
// optional parts left and right of the body are settled first, then written in order
// "{left, body, right}".
void ModWire::append_vlog(std::string& out, int32_t width, bool neg2) const {
  if (!_wire || _wire->width() == 0) {
    int64_t v = neg2 ? Uty::wneg(_value) : _value;
    int32_t digits = std::max({width, Uty::log2(v), 1});
    if (v < 0)
      out += '-';
    append_decimal(out, digits);
    out += "'d";
    append_decimal(out, Uty::wabs(v), true);
    return;
  }
  const int64_t ww = _wire->width();
  const int32_t r = _ope != 0 ? _ope : ((_not || _notnot) ? kOpeOr : 0);
  // The part left of the body: zeros, copies of the sign bit or an error mark.
  enum class Left { kNone, kZeros, kSign, kError } left = Left::kNone;
  int64_t left_count = 0;
  int64_t sl = _st_left;
  if (r != 0) {
    int64_t count = width > 0 ? static_cast<int64_t>(width) - 1 - _lg_right : _lg_left;
    if (count > 0) {
      left = Left::kZeros;
      left_count = count;
    } else if (count < 0) {
      left = Left::kError;
    }
  } else {
    int64_t ll = _lg_left;
    if (width > 0) {
      // Widen or cut the operand at the top to the requested width.
      int64_t d = width - (ww - _st_left - _st_right + _lg_left + _lg_right);
      ll += d;
      if (d < 0 && ll < 0) {
        sl -= ll;
        ll = 0;
      }
    }
    if (ll > 0) {
      left = _wire->sd() && !_force_unsigned ? Left::kSign : Left::kZeros;
      left_count = ll;
    }
  }
  const bool right = _lg_right > 0;
  if (r == 0 && ww - sl - _st_right <= 0) {
    // The cut at the top reaches below the wire's lowest bit: only low zeros are left.
    append_decimal(out, std::max<int64_t>({width, _lg_right, 1}));
    out += "'d0";
    return;
  }

  if (_neg != neg2)
    out += '-';
  if (left != Left::kNone || right)
    out += '{';
  switch (left) {
  case Left::kNone:
    break;
  case Left::kZeros:
    append_zeros(out, left_count);
    break;
  case Left::kError:
    out += "/*error*/";
    break;
  case Left::kSign:
    if (left_count != 1) {
      out += '{';
      append_decimal(out, left_count);
      out += '{';
    }
    out += _wire->name;
    if (ww != 1) {
      out += '[';
      append_decimal(out, ww - 1 - sl);
      out += ']';
    }
    if (left_count != 1)
      out += "}}";
    break;
  }
  if (left != Left::kNone)
    out += ", ";
  if (r != 0) {
    if (_not)
      out += '~';
    if (ww - _st_left - _st_right > 1)
      out += reduction_prefix(r);
    append_body(out, _wire, _st_left, _st_right);
  } else {
    append_body(out, _wire, clamp32(sl), _st_right);
  }
  if (right) {
    out += ", ";
    append_zeros(out, _lg_right);
  }
  if (left != Left::kNone || right)
    out += '}';
}

std::string ModWire::fstr(IndentedList* list) {
  return vlog_str(mod_width(), false, list);
}

std::string ModWire::fstr(int32_t width, IndentedList* list) {
  return vlog_str(width, false, list);
}

std::string make_body_str(const Wire* wire, int32_t st_left, int32_t st_right) {
  std::string text;
  append_body(text, wire, st_left, st_right);
  return text;
}

void append_body(std::string& out, const Wire* wire, int32_t st_left, int32_t st_right) {
  if (!wire)
    return;
  out += wire->name;
  if (st_left == 0 && st_right == 0)
    return;
  int64_t w = wire->width();
  out += '[';
  if (w - st_left - st_right != 1) {
    append_decimal(out, w - 1 - st_left);
    out += ':';
  }
  append_decimal(out, st_right);
  out += ']';
}

} // namespace vlm
