// One module "top" with its own arena, log, error list and settings, for the netlist
// tests: a module without parent, number 0.
#pragma once

#include <cstdint>
#include <string>

#include "support/netlist_fixture.h"

namespace vlm::test {

class NetlistTest : public NetlistFixture {
protected:
  NetlistTest() { m = make_module("top", nullptr, 7); }

  using NetlistFixture::wire;
  // A certain wire with a range, made in the module.
  Wire* wire(const std::string& name, int64_t minimum, int64_t maximum, int64_t bias = 0,
             bool certain = true) {
    return wire(m, name, minimum, maximum, bias, certain);
  }

  using NetlistFixture::expect_consistent;
  void expect_consistent() const { expect_consistent(m); }

  Module* m = nullptr;
};

} // namespace vlm::test
