// The front end's stages as the Workbench drives them.
#pragma once

#include <string>

namespace vlm {

class Proc;
class Term;
class CompileCommons;
class Errors;
class IndentedList;
class Eiviron;
class Module;

// Source text to procedure tree and statement terms. Fills `root` and `commons`;
// messages go to `compile_errors` and `list`. "#inport" links are made in `dummy_module`
// (whose error list receives the messages of the coder list).
void parse(Proc* root, const std::string& tessel_text, CompileCommons& commons,
           Errors& compile_errors, IndentedList& list, Module* dummy_module);

// Term optimisation of root statements.
bool estimate_const(Term* term);
Term* optimize1(Term* term);
void optimize2(Term* term);
Term* optimize3(Term* term);

// Allocation of every statement of the procedure and, recursively, of its children.
void term2func(Proc* proc);

} // namespace vlm
