// The compile-wide entry information: the entry procedure, the "#inport" links, the
// entry's input links, the "#nonstop" flag and the source file name.
#pragma once

#include <string>
#include <vector>

namespace vlm {

class Proc;
class Link;
class Eiviron;
class IndentedList;
class FrontEnd;

class CompileCommons {
public:
  std::string entry;
  Proc* proc_entry = nullptr;
  std::vector<Link*> inlinks; // one per "#inport" line
  std::vector<Link*> inports; // one per input of the entry
  bool nonstop = false;
  std::string fname;
  Eiviron* eiviron = nullptr;
  FrontEnd* front_end = nullptr; // asked to complete the entry when the source does not

  void clear();
  // Choice of the entry; returns whether the front end's entry editor was asked. With
  // `may_ask` false the editor is never asked: the entry found (if any) is kept as it is,
  // with its inputs that have no "#inport" line unspecified.
  bool make(Proc* root, IndentedList* list, bool may_ask = true);
  // Rebuilds `inports` for a chosen entry; true when every input found an "#inport" link.
  bool set_inports(Proc* entry);
};

} // namespace vlm
