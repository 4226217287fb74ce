// Choice of the entry procedure and the links of its inputs.
#include "front/compile_commons.h"

#include "front/proc.h"
#include "graph/link.h"
#include "netlist/wire.h"
#include "workbench/arena.h"
#include "workbench/front_end.h"

namespace vlm {
namespace {

// Returns the first non-null link whose name equals `name`, so with duplicate "#inport" names the
// earliest one wins, and nullptr when none matches.
Link* find_inlink(const std::vector<Link*>& inlinks, const std::string& name) {
  for (Link* link : inlinks)
    if (link && link->name() == name)
      return link;
  return nullptr;
}

} // namespace

void CompileCommons::clear() {
  entry.clear();
  proc_entry = nullptr;
  inlinks.clear();
  inports.clear();
  nonstop = false;
}

bool CompileCommons::make(Proc* root, IndentedList* list, bool may_ask) {
  // `ok` starts from `nonstop`, so without "#nonstop" the editor branch is taken whenever
  // `may_ask` holds, even if every input finds its link.
  bool ok = nonstop;
  // Statements before the first declaration make the root itself the entry.
  proc_entry = root->alloc_procs.empty() ? root->search(entry) : root;
  if (!proc_entry) {
    ok = false;
  } else {
    inports.clear();
    for (Var* in : proc_entry->inports) {
      // Every input gets a fresh link, matched or not, so `inports` stays parallel to the entry's
      // `inports`; an unmatched one is left unspecified and clears `ok`.
      Link* link = Link::create(*root->arena, in->name);
      if (Link* given = find_inlink(inlinks, in->name)) {
        link->copy(given);
        link->specified = true;
      } else {
        ok = false;
      }
      inports.push_back(link);
    }
  }
  // False both when nothing needs asking and when asking is not allowed.
  if (ok || !may_ask)
    return false;
  if (front_end && eiviron && list)
    front_end->entry_editor(root, *this, *eiviron, *list);
  return true;
}

bool CompileCommons::set_inports(Proc* entry_proc) {
  if (!entry_proc)
    return false;
  inports.clear();
  bool all_found = true;
  for (Var* in : entry_proc->inports) {
    // Allocated from the entry's arena, not the root's as in `make`.
    Link* link = Link::create(*entry_proc->arena, in->name);
    if (Link* given = find_inlink(inlinks, in->name)) {
      link->copy_prop(given);
      // A certain link without positive guaranteed bits takes the width its `man` reports; an
      // uncertain one with an error ratio of zero or less gets 1.0.
      if (link->certain()) {
        if (link->guaranteed_bits() <= 0 && link->man)
          link->set_guaranteed_bits(link->man->swidth());
      } else if (link->error_ratio() <= 0.0) {
        link->set_error_ratio(1.0);
      }
      link->specified = true;
    } else {
      all_found = false;
    }
    inports.push_back(link);
  }
  // Also true for an entry with no inputs.
  return all_found;
}

} // namespace vlm
