// Line dispatch and the procedure tree. Every logical line is a directive (first token
// "#"), a declaration (no "=" token) or a statement (parsed into the current procedure):
//   directive   := "#" ("entry" name | "inport" name properties | "nonstop")
//   declaration := name ["." (name | "(" names ")")] ["(" names ")"]
#include "front/parse.h"

#include <algorithm>
#include <set>

#include "front/compile_commons.h"
#include "front/line.h"
#include "front/link_names.h"
#include "front/proc.h"
#include "front/reader.h"
#include "front/token_class.h"
#include "graph/link_props.h"
#include "workbench/arena.h"
#include "workbench/messages.h"

namespace vlm {
namespace {

struct ParseContext {
  CompileCommons& commons;
  Errors& errors;
  IndentedList& list;
  Module* dummy_module;
};

void check_parentheses(const std::vector<std::string>& tokens, int32_t ln, ParseContext& ctx) {
  auto opened = std::count(tokens.begin(), tokens.end(), "(");
  auto closed = std::count(tokens.begin(), tokens.end(), ")");
  if (opened == closed)
    return;
  ctx.errors.Add(ln, "parentheses not matched");
  std::string text = "tokens: ";
  for (const std::string& token : tokens)
    text += token + " ";
  ctx.errors.Add(ln, text);
  ctx.list.Add(text);
}

void directive(Line& line, ParseContext& ctx) {
  line.next_token(); // "#"
  if (line.at_end()) {
    ctx.list.Add("*** error(parse): derective(#) illegal");
    ctx.errors.Add(line.ln, "illegal derective(#)");
    return;
  }
  const SourcePos name_pos = line.pos(line.cur);
  std::string name = line.next_token().str;
  if (name == "entry") {
    if (line.at_end())
      ctx.errors.Add(line.here(), "no entry name");
    else
      ctx.commons.entry = line.next_token().str;
  } else if (name == "inport") {
    set_external_inlink(line.tokens, 2, ctx.commons, ctx.dummy_module, line.ln, &ctx.errors);
  } else if (name == "nonstop") {
    ctx.commons.nonstop = true;
  } else {
    ctx.list.Add("*** error(parse): derective(#" + name + ") illegal");
    ctx.errors.Add(name_pos, "illegal derective(#" + name + ")");
  }
}

// Link names the generated Verilog cannot carry: a Verilog keyword, or the form of the
// allocator's temporaries (a statement reading "_var0" would silently read one). Every
// name token from `first` on is checked, except, when `skip_calls`, a name that opens a
// call; each name is reported once per line.
void check_link_names(const Line& line, size_t first, bool skip_calls, ParseContext& ctx) {
  std::set<std::string> reported;
  const std::vector<std::string>& tokens = line.tokens;
  for (size_t i = first; i < tokens.size(); ++i) {
    const std::string& t = tokens[i];
    if (skip_calls && i + 1 < tokens.size() && tokens[i + 1] == "(")
      continue;
    if (Uty::classify_token(t) != 1 || reported.count(t))
      continue;
    const SourcePos at = line.pos(static_cast<int32_t>(i));
    if (is_verilog_keyword(t))
      ctx.errors.Add(at, "link name(" + t + ") is a Verilog keyword");
    else if (is_temporary_name(t))
      ctx.errors.Add(at, "link name(" + t + ") is reserved for the compiler's temporaries");
    else
      continue;
    reported.insert(t);
  }
}

// Names up to ")": "," is skipped; the end of the line breaks the list. A name listed
// twice is reported and kept once: two ports of one name cannot both be connected.
void read_names(Line& line, Proc* proc, std::vector<Var*>& names, const std::string& abnormal,
                const std::string& broken, const std::string& port_kind, ParseContext& ctx) {
  for (;;) {
    if (line.at_end()) {
      ctx.errors.Add(line.here(), broken);
      return;
    }
    IntStr token = line.next_token();
    const SourcePos at{token.level, token.col};
    if (token.str == ")")
      return;
    if (token.str == ",")
      continue;
    Var* v = proc->get_var(token.str);
    if (std::find(names.begin(), names.end(), v) != names.end()) {
      ctx.errors.Add(at, port_kind + "(" + token.str + ") declared more than once");
      continue;
    }
    names.push_back(v);
    if (v->is_abnormal)
      ctx.errors.Add(at, abnormal + "(" + token.str + ")");
  }
}

// Reads a declaration; returns the new procedure, which becomes the current one.
Proc* declaration(Line& line, Proc* current, ParseContext& ctx) {
  // The procedure's own name is a link name only when it names the output.
  check_link_names(line, line.tokens.size() > 1 && line.tokens[1] == "." ? 1 : 0, false, ctx);
  Proc* proc =
      current->arena->make<Proc>(current->arena, current->eiviron, &ctx.errors, &ctx.list, line.ln);
  proc->name = line.next_token().str;
  proc->level = line.level;
  Proc* parent = current;
  while (parent->parent && parent->level >= proc->level)
    parent = parent->parent;
  proc->parent = parent;

  if (line.top_token().str == ".") {
    line.next_token();
    if (line.top_token().str == "(") {
      line.next_token();
      read_names(line, proc, proc->outports, "abnormal token", "outport list broken", "outport",
                 ctx);
    } else {
      const SourcePos at = line.pos(line.cur);
      std::string out = line.next_token().str;
      Var* v = proc->get_var(out);
      proc->outports.push_back(v);
      if (v->is_abnormal) {
        ctx.list.Add("*** error(parse): abnormal outport name(" + out + ")");
        ctx.errors.Add(at, "abnormal outport name(" + out + ")");
      }
    }
  } else {
    Var* v = proc->get_var(proc->name);
    proc->outports.push_back(v);
    if (v->is_abnormal) {
      ctx.list.Add("*** error(parse): func name(" + proc->name + ") cannot be out var name");
      ctx.errors.Add(line.pos(0), "illegal func name(" + proc->name + ")");
    }
  }

  if (line.next_token().str == "(")
    read_names(line, proc, proc->inports, "abnormal inport name", "inport list broken", "inport",
               ctx);

  parent->children.push_back(proc);
  return proc;
}

void statement(Line& line, Proc* current, ParseContext& ctx) {
  check_link_names(line, 0, true, ctx);
  Terms* terms = line.proc_terms(&ctx.list, &ctx.errors, current, line.ln);
  Term* term = current->arena->make<Term>();
  // A statement cut off at the nesting limit (reported) stays as an empty statement: what
  // was read of it would only give false follow-on messages.
  term->terms = line.too_deep() ? nullptr : terms;
  term->ln = line.ln;
  term->proc = current;
  estimate_const(term);
  current->root_terms->terms.push_back(term);
}

} // namespace

void parse(Proc* root, const std::string& tessel_text, CompileCommons& commons,
           Errors& compile_errors, IndentedList& list, Module* dummy_module) {
  commons.clear();
  commons.eiviron = root->eiviron;
  ParseContext ctx{commons, compile_errors, list, dummy_module};
  Proc* current = root;
  std::vector<int32_t> offsets;
  for (LogicalLine& logical : logical_lines(tessel_text)) {
    std::vector<std::string> tokens = tokenize(logical.text, offsets);
    if (tokens.empty())
      continue;
    // Messages about the whole line name its first line; those about a token, the token's.
    check_parentheses(tokens, logical.first_ln, ctx);
    Line line(current, logical.first_ln);
    line.level = logical.level;
    line.tokens = std::move(tokens);
    line.token_pos.clear();
    for (int32_t offset : offsets)
      line.token_pos.push_back(logical.pos_at(static_cast<size_t>(offset)));
    if (line.tokens.front() == "#")
      directive(line, ctx);
    else if (std::find(line.tokens.begin(), line.tokens.end(), "=") == line.tokens.end())
      current = declaration(line, current, ctx);
    else
      statement(line, current, ctx);
  }
}

} // namespace vlm
