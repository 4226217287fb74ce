// The node view written on a thread of its own beside the Verilog text.

#include <string>
#include <utility>
#include <vector>

#include "backend/backend_fixture.h"
#include "backend/cleanup.h"
#include "backend/node_view_task.h"
#include "backend/verilog.h"

namespace vlm::test {
namespace {

std::vector<std::pair<int32_t, std::string>> entries(const IndentedList& list) {
  std::vector<std::pair<int32_t, std::string>> out;
  for (const IntStr& line : list.list)
    out.emplace_back(line.level, line.str);
  return out;
}

class NodeViewTaskTest : public NetlistTest {
protected:
  // A module whose views both log: a select of two bits (logged by the node view and by
  // the Verilog text) and an operand with every bit dropped (logged by the Verilog text
  // only), below a sub-module so that the view walks more than one module.
  NodeViewTaskTest() {
    top = module("top", root, true);
    Wire* a = add_input(top, "a", 0, 255);
    Wire* s = add_input(top, "s", 0, 3);
    Wire* y = wire(top, "y", 0, 255);
    add_output(top, y);
    raw_node(top, y, kOpeMpx, {top->mod_wire(s), top->mod_wire(a), top->mod_wire(int64_t{0})});
    ModWire* no_bits = top->mod_wire(a);
    no_bits->_st_left = 8;
    raw_node(top, wire(top, "z", 0, 255), kOpeLet, {no_bits});
    Module* sub = module("_sub", top, true);
    raw_node(sub, wire(sub, "w", 0, 7), kOpeLet, {sub->mod_wire(int64_t{5})});
    mark_active(top, &log);
    log.Clear();
    log.Add("earlier");
    log.Push(); // the view's messages keep the level the log has when it starts
  }

  Module* top = nullptr;
};

TEST_F(NodeViewTaskTest, TextsAndLogAreThoseOfTheViewsWrittenOneAfterTheOther) {
  // The views one after the other, the node view first and then last.
  const std::string node_ref = node_report(top, 1);
  const std::string vlog_ref = make_vlog(top);
  const auto node_first = entries(log);
  log.list.resize(1);
  make_vlog(top);
  node_report(top, 1);
  const auto node_last = entries(log);
  ASSERT_EQ(log_count("of sel(s) != 1"), 2);
  ASSERT_EQ(log_count("error(make_vlog)"), 1);
  ASSERT_NE(node_first, node_last);

  for (bool first : {true, false}) {
    SCOPED_TRACE(first ? "node view first" : "node view last");
    log.list.resize(1);
    std::string node = "heading\r\n";
    std::string vlog;
    {
      NodeViewTask task(top, 1, node, log);
      const size_t at = log.list.size();
      make_vlog(top, vlog);
      task.finish(first ? at : log.list.size());
    }
    EXPECT_EQ(node, "heading\r\n" + node_ref);
    EXPECT_EQ(vlog, vlog_ref);
    EXPECT_EQ(entries(log), first ? node_first : node_last);
  }
}

TEST_F(NodeViewTaskTest, AViewNeverFinishedLogsNothing) {
  std::string node;
  { NodeViewTask task(top, 0, node, log); }
  EXPECT_EQ(log.list.size(), 1u);
  EXPECT_EQ(node, node_report(top, 0));
}

} // namespace
} // namespace vlm::test
