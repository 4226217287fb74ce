// Line dispatch and the procedure tree. Every logical line is a directive (first token
// "#"), a declaration (no "=" token) or a statement (parsed into the current procedure):
//   directive   := "#" ("entry" name | "inport" name properties | "nonstop")
//   declaration := name ["." (name | "(" names ")")] ["(" names ")"]
#include "front/parse.h"

#include <algorithm>

#include "front/compile_commons.h"
#include "front/line.h"
#include "front/proc.h"
#include "front/reader.h"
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
  std::string name = line.next_token().str;
  if (name == "entry") {
    if (line.at_end())
      ctx.errors.Add(line.ln, "no entry name");
    else
      ctx.commons.entry = line.next_token().str;
  } else if (name == "inport") {
    set_external_inlink(line.tokens, 2, ctx.commons, ctx.dummy_module, line.ln, &ctx.errors);
  } else if (name == "nonstop") {
    ctx.commons.nonstop = true;
  } else {
    ctx.list.Add("*** error(parse): derective(#" + name + ") illegal");
    ctx.errors.Add(line.ln, "illegal derective(#" + name + ")");
  }
}

// Names up to ")": "," is skipped; the end of the line breaks the list.
void read_names(Line& line, Proc* proc, std::vector<Var*>& names, const std::string& abnormal,
                const std::string& broken, ParseContext& ctx) {
  for (;;) {
    IntStr token = line.next_token();
    if (token.level == -1) {
      ctx.errors.Add(line.ln, broken);
      return;
    }
    if (token.str == ")")
      return;
    if (token.str == ",")
      continue;
    Var* v = proc->get_var(token.str);
    names.push_back(v);
    if (v->is_abnormal)
      ctx.errors.Add(line.ln, abnormal + "(" + token.str + ")");
  }
}

// Reads a declaration; returns the new procedure, which becomes the current one.
Proc* declaration(Line& line, Proc* current, ParseContext& ctx) {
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
      read_names(line, proc, proc->outports, "abnormal token", "outport list broken", ctx);
    } else {
      std::string out = line.next_token().str;
      Var* v = proc->get_var(out);
      proc->outports.push_back(v);
      if (v->is_abnormal) {
        ctx.list.Add("*** error(parse): abnormal outport name(" + out + ")");
        ctx.errors.Add(line.ln, "abnormal outport name(" + out + ")");
      }
    }
  } else {
    Var* v = proc->get_var(proc->name);
    proc->outports.push_back(v);
    if (v->is_abnormal) {
      ctx.list.Add("*** error(parse): func name(" + proc->name + ") cannot be out var name");
      ctx.errors.Add(line.ln, "illegal func name(" + proc->name + ")");
    }
  }

  if (line.next_token().str == "(")
    read_names(line, proc, proc->inports, "abnormal inport name", "inport list broken", ctx);

  parent->children.push_back(proc);
  return proc;
}

void statement(Line& line, Proc* current, ParseContext& ctx) {
  Terms* terms = line.proc_terms(&ctx.list, &ctx.errors, current, line.ln);
  Term* term = current->arena->make<Term>();
  term->terms = terms;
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
  for (LogicalLine& logical : logical_lines(tessel_text)) {
    std::vector<std::string> tokens = tokenize(logical.text);
    if (tokens.empty())
      continue;
    check_parentheses(tokens, logical.ln, ctx);
    Line line(current, logical.ln);
    line.level = logical.level;
    line.tokens = std::move(tokens);
    if (line.tokens.front() == "#")
      directive(line, ctx);
    else if (std::find(line.tokens.begin(), line.tokens.end(), "=") == line.tokens.end())
      current = declaration(line, current, ctx);
    else
      statement(line, current, ctx);
  }
}

} // namespace vlm
