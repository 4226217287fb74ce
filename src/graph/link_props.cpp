// "#inport" lines: the value properties of an entry input.
//
//   #inport NAME [e] [man(MIN MAX BIAS)] [exp(MIN MAX BIAS)] [of[(0|1)]] [uf[(0|1)]]
//          [nan[(0|1)]] [man_delay(CLOCK LOGIC)] [exp_delay(..)] [of_delay(..)]
//          [uf_delay(..)] [nan_delay(..)]
//
// "+" and "," are skipped anywhere and "-" negates the next number, so "man(-128, 127, 0)"
// and "man(-128 127 0)" read alike. A group's first token stands for its "(" and its last
// for its ")" whatever they are; a missing parenthesis is reported with the group's letter.
#include "graph/link_props.h"

#include <array>
#include <optional>
#include <string>

#include "front/compile_commons.h"
#include "graph/link.h"
#include "netlist/module.h"
#include "netlist/wire.h"
#include "workbench/arena.h"
#include "workbench/eiviron.h"
#include "workbench/messages.h"
#include "workbench/number_text.h"

namespace vlm {

namespace {

struct Group {
  const char* keyword;
  Wire* Link::*wire;
  const char* suffix; // of a wire made when missing
  bool delay;         // (clock logic) instead of (minimum maximum bias)
  char open_letter;   // "parentheses not matched" letter for a missing "("
  char close_letter;  // ... and for a missing ")"
};

constexpr std::array<Group, 7> groups = {{
    {"man", &Link::man, "", false, 'L', 'K'},
    {"exp", &Link::exp, "_exp", false, 'J', 'I'},
    {"man_delay", &Link::man, "", true, 'H', 'G'},
    {"exp_delay", &Link::exp, "_exp", true, 'F', 'E'},
    {"of_delay", &Link::of, "_of", true, 'D', 'C'},
    {"uf_delay", &Link::uf, "_uf", true, 'B', 'A'},
    {"nan_delay", &Link::nan, "_nan", true, 'B', 'A'},
}};

Module* module_of(const Link* link) {
  return link->man ? link->man->module : nullptr;
}

Arena* arena_of(const Link* link) {
  if (link->arena)
    return link->arena;
  Module* m = module_of(link);
  return m ? &m->arena() : nullptr;
}

// The wire of `field`, made certain with range 0 when missing.
Wire* ensure_wire(Link* link, Wire* Link::*field, const char* suffix) {
  Wire*& w = link->*field;
  if (!w) {
    Arena* arena = arena_of(link);
    if (!arena)
      return nullptr;
    w = arena->make<Wire>(link->name() + suffix, true, module_of(link));
  }
  return w;
}

// A flag wire: a constant 1 (c = 1), a constant 0 (c = -1) or a variable flag (c = 0).
void make_flag(Link* link, Wire* Link::*field, const char* suffix, int32_t c) {
  Arena* arena = arena_of(link);
  if (!arena)
    return;
  const int64_t maximum = c == 0 ? 1 : 0;
  const int64_t bias = c == 1 ? 1 : 0;
  link->*field = arena->make<Wire>(link->name() + suffix, true, 0, maximum, bias, module_of(link));
}

bool nan_wire_setting(const Link* link) {
  Module* m = module_of(link);
  if (m && m->_eiviron)
    return m->_eiviron->nan_wire;
  return Eiviron{}.nan_wire;
}

void add_error(Errors* errors, int32_t lno, std::string msg) {
  if (errors)
    errors->Add(lno, std::move(msg));
}

// A clock stage beyond this is no pipeline anyone builds; the timing would otherwise
// count registers up to it (and past the 32-bit range).
constexpr int64_t kMaxClockDelay = 1024;

// The number at a group position: a decimal integer of 32 bits, negated when a "-" came
// before it. Anything else is reported and reads as nothing.
std::optional<int64_t> group_number(const std::string& t, bool negative, int32_t lno,
                                    Errors* errors) {
  const bool digits = !t.empty() && t.find_first_not_of("0123456789") == std::string::npos;
  if (!digits) {
    add_error(errors, lno, "error in external inlink: number(" + t + ") illegal");
    return std::nullopt;
  }
  std::optional<int64_t> v = parse_int64(negative ? "-" + t : t);
  if (!v || *v < INT32_MIN || *v > INT32_MAX) {
    add_error(errors, lno,
              "error in external inlink: number(" + std::string(negative ? "-" : "") + t +
                  ") out of range");
    return std::nullopt;
  }
  return v;
}

// What a delay group may hold: a clock stage from 0 to kMaxClockDelay and a logic delay
// that is not negative.
bool delay_usable(const Group& g, int32_t pos, int64_t v, int32_t lno, Errors* errors) {
  if (pos == 1 && (v < 0 || v > kMaxClockDelay)) {
    add_error(errors, lno,
              std::string("error in external inlink: ") + g.keyword + " clock stage(" +
                  std::to_string(v) + ") not in 0 to " + std::to_string(kMaxClockDelay));
    return false;
  }
  if (pos == 2 && v < 0) {
    add_error(errors, lno,
              std::string("error in external inlink: ") + g.keyword + " logic delay(" +
                  std::to_string(v) + ") below 0");
    return false;
  }
  return true;
}

// A range whose minimum lies above its maximum holds no value: every width and every
// check vector derived from it would be wrong.
void check_range(const Wire* w, const char* keyword, int32_t lno, Errors* errors) {
  if (w && w->minimum > w->maximum)
    add_error(errors, lno,
              std::string("error in external inlink: ") + keyword + " minimum(" +
                  std::to_string(w->minimum) + ") above maximum(" + std::to_string(w->maximum) +
                  ")");
}

} // namespace

void set_external_inlink(const std::vector<std::string>& tokens, int32_t idx,
                         CompileCommons& commons, Module* module, int32_t ln,
                         Errors* compile_errors) {
  if (!module)
    return;
  if (idx < 0 || static_cast<size_t>(idx) >= tokens.size()) {
    if (module->_errors)
      module->_errors->Add(ln, "no inport name for func(" + commons.fname + ")");
    return;
  }
  for (const Link* earlier : commons.inlinks)
    if (earlier && earlier->name() == tokens[idx] && compile_errors) {
      compile_errors->add_warning(ln, "inport(" + tokens[idx] +
                                          ") given more than once; the first \"#inport\" line "
                                          "is used");
      break;
    }
  Link* link = Link::create(tokens[idx], module);
  link->set_certain(true);
  commons.inlinks.push_back(link);
  set_link_prop(link, tokens, idx + 1, ln, compile_errors);
}

void set_link_prop(Link* link, const std::vector<std::string>& tokens, int32_t idx, int32_t lno,
                   Errors* compile_errors) {
  if (!link || idx < 0)
    return;
  const Group* group = nullptr; // the group being read, nullptr outside
  Wire* wire = nullptr;         // its wire
  int32_t pos = 0;              // 0 "(", 1.. the numbers, then ")"
  bool negative = false;
  const int32_t n = static_cast<int32_t>(tokens.size());
  for (int32_t i = idx; i < n; ++i) {
    const std::string& t = tokens[i];
    if (t == "+" || t == ",")
      continue;
    if (t == "-") {
      negative = true;
      continue;
    }
    if (group) {
      const int32_t numbers = group->delay ? 2 : 3;
      if (pos == 0) {
        if (t != "(")
          add_error(compile_errors, lno,
                    std::string("parentheses not matched ") + group->open_letter);
        negative = false;
        ++pos;
      } else if (pos <= numbers && t == ")") {
        add_error(compile_errors, lno,
                  std::string("error in external inlink: ") + group->keyword + " needs " +
                      std::to_string(numbers) + " numbers");
        group = nullptr;
      } else if (pos <= numbers) {
        std::optional<int64_t> number = group_number(t, negative, lno, compile_errors);
        negative = false;
        if (number && group->delay && !delay_usable(*group, pos, *number, lno, compile_errors))
          number.reset();
        if (wire && number) {
          const int64_t v = *number;
          if (group->delay) {
            if (pos == 1)
              wire->clock_delay = static_cast<int32_t>(v);
            else
              wire->logic_delay = static_cast<double>(v);
          } else if (pos == 1) {
            wire->minimum = v;
          } else if (pos == 2) {
            wire->maximum = v;
          } else {
            wire->bias = v;
          }
        }
        ++pos;
      } else {
        if (t != ")")
          add_error(compile_errors, lno,
                    std::string("parentheses not matched ") + group->close_letter);
        group = nullptr;
      }
      continue;
    }
    const Group* start = nullptr;
    for (const Group& g : groups)
      if (t == g.keyword)
        start = &g;
    if (start) {
      group = start;
      wire = ensure_wire(link, start->wire, start->suffix);
      pos = 0;
    } else if (t == "e") {
      link->set_certain(false);
    } else if ((t == "of" && !link->of) || (t == "uf" && !link->uf)) {
      int32_t c = check_const(tokens, i, lno, compile_errors);
      if (t == "of")
        make_flag(link, &Link::of, "_of", c);
      else
        make_flag(link, &Link::uf, "_uf", c);
      if (c != 0)
        i += 3;
    } else if (t == "nan") {
      int32_t c = check_const(tokens, i, lno, compile_errors);
      if (nan_wire_setting(link)) {
        if (!link->nan)
          make_flag(link, &Link::nan, "_nan", c);
      } else {
        if (!link->of)
          make_flag(link, &Link::of, "_of", c);
        if (!link->uf)
          make_flag(link, &Link::uf, "_uf", c);
      }
      if (c != 0)
        i += 3;
    } else {
      add_error(compile_errors, lno, "error in external inlink: token(" + t + ") illegal");
    }
  }
  check_range(link->man, "man", lno, compile_errors);
  check_range(link->exp, "exp", lno, compile_errors);
}

int32_t check_const(const std::vector<std::string>& tokens, int32_t idx, int32_t lno,
                    Errors* compile_errors) {
  if (idx < 0)
    return 0;
  const size_t open = static_cast<size_t>(idx) + 1;
  if (open >= tokens.size() || tokens[open] != "(")
    return 0;
  if (open + 1 < tokens.size()) {
    if (tokens[open + 1] == "0")
      return -1;
    if (tokens[open + 1] == "1")
      return 1;
  }
  add_error(compile_errors, lno, "illegal flag constant");
  return 0;
}

} // namespace vlm
