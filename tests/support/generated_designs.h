// Generated TESSEL designs of any size, shared by the benchmark (bench/) and the tests that
// compare the outputs of large designs: each generator returns the whole source text of a
// design of about `ops` operations.
#pragma once

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

namespace vlm::test {

struct GeneratedDesign {
  std::string name;
  std::string text;
};

namespace generated_detail {

inline std::string head(const char* comment) {
  std::ostringstream s;
  s << "// " << comment
    << "\n#nonstop\n"
       "#inport a man(-100, 100, 0)\n"
       "#inport b man(0, 50, 0)\n"
       "#inport c man(-20, 30, 0)\n"
       "#inport d man(-7, 9, 0)\n";
  return s.str();
}

} // namespace generated_detail

// A chain of sums and selections over a few reused inputs: four operations per step.
inline GeneratedDesign chain_design(int32_t ops) {
  std::ostringstream s;
  s << generated_detail::head("A chain of sums and selections.") << "t0 = a + b\n";
  const int32_t steps = ops / 4 > 1 ? ops / 4 : 1;
  for (int32_t i = 1; i <= steps; ++i)
    s << 't' << i << " = (t" << i - 1 << " < c) ? t" << i - 1 << " + b : t" << i - 1 << " - d\n";
  s << "y = t" << steps << '\n';
  return {"chain", s.str()};
}

// A balanced tree of sums over the inputs, one output.
inline GeneratedDesign tree_design(int32_t ops) {
  std::ostringstream s;
  s << generated_detail::head("A balanced tree of sums.");
  const char* leaves[] = {"a", "b", "c", "d"};
  std::vector<std::string> level;
  const int32_t n = ops + 1 > 2 ? ops + 1 : 2;
  for (int32_t i = 0; i < n; ++i)
    level.push_back(leaves[i % 4]);
  int32_t k = 0;
  while (level.size() > 1) {
    std::vector<std::string> next;
    for (size_t i = 0; i + 1 < level.size(); i += 2) {
      std::ostringstream name;
      name << 's' << k++;
      s << name.str() << " = " << level[i] << " + " << level[i + 1] << '\n';
      next.push_back(name.str());
    }
    if (level.size() % 2)
      next.push_back(level.back());
    level = std::move(next);
  }
  s << "y = " << level[0] << '\n';
  return {"tree", s.str()};
}

// Many independent outputs, one operation each.
inline GeneratedDesign outputs_design(int32_t ops) {
  std::ostringstream s;
  s << generated_detail::head("Many independent outputs.");
  const char* in[] = {"a", "b", "c", "d"};
  const char* op[] = {" + ", " - ", " + ", " - "};
  for (int32_t i = 0; i < ops; ++i)
    s << 'o' << i << " = " << in[i % 4] << op[(i / 4) % 4] << in[(i + 1 + i / 16) % 4] << '\n';
  return {"outputs", s.str()};
}

// Sums over inputs that carry exponents: short chains of sums and differences (their
// ranges widen with each exponent alignment), one output each.
inline GeneratedDesign exponent_design(int32_t ops) {
  std::ostringstream s;
  s << "// Short chains of sums over inputs with exponents.\n#nonstop\n"
       "#inport x man(-500, 500, 0) exp(0, 3, 1)\n"
       "#inport w man(-60, 60, 0) exp(0, 2, 0)\n"
       "#inport v man(0, 90, 0)\n";
  const char* in[] = {" - w", " + x", " - v"};
  const int32_t chains = ops / 6 > 1 ? ops / 6 : 1;
  for (int32_t k = 0; k < chains; ++k) {
    s << 'c' << k << "_0 = x + w\n";
    for (int32_t i = 1; i < 6; ++i)
      s << 'c' << k << '_' << i << " = c" << k << '_' << i - 1 << in[(i + k) % 3] << '\n';
    s << 'y' << k << " = c" << k << "_5\n";
  }
  return {"exponents", s.str()};
}

// One procedure called `calls` times in a chain, each call of about ops / calls operations.
inline GeneratedDesign procedure_design(int32_t ops, int32_t calls = 1000) {
  if (calls > ops)
    calls = ops > 1 ? ops : 1;
  const int32_t body = ops / calls > 1 ? ops / calls : 1;
  std::ostringstream s;
  s << "// A procedure called in a chain.\n#entry top\n#nonstop\n"
       "#inport a man(-100, 100, 0)\n"
       "#inport b man(0, 50, 0)\n"
       "top.(y)(a, b)\n"
       "  t0 = a\n";
  for (int32_t i = 1; i <= calls; ++i)
    s << "  t" << i << " = step(t" << i - 1 << ", b)\n";
  s << "  y = t" << calls << '\n';
  s << "step(v, e)\n  u0 = v\n";
  for (int32_t i = 1; i < body; ++i)
    s << "  u" << i << " = u" << i - 1 << (i % 2 ? " + e\n" : " - e\n");
  s << "  step = (u" << body - 1 << " < e) ? u" << body - 1 << " : -e\n";
  return {"procedure", s.str()};
}

inline std::vector<GeneratedDesign> generated_designs(int32_t ops) {
  return {chain_design(ops), tree_design(ops), outputs_design(ops), exponent_design(ops),
          procedure_design(ops)};
}

} // namespace vlm::test
