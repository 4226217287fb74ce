#!/usr/bin/env bash
# Writes the board-level wrapper of a design for the FPGA flow: every input of the design's
# top module is a flip-flop and every output is caught by a flip-flop, so that place and
# route measures the design from register to register, the same way for every design.
#
# The flip-flops of the inputs form one shift chain fed by the pin `din`, and the output
# flip-flops (with the chain's last bit) are folded into the pin `dout` by an exclusive or.
# Any number of input and output bits then fits in three pins, synthesis can neither drop
# nor simplify a bit of the design, and the folding lies between the output flip-flops and
# a pin, outside the register-to-register paths that give the clock.
#
# The ports are read from the module header as the Verilog writer lays it out: one port per
# line, "input [signed] [H:L] name" or "output [reg] [signed] [H:L] name", followed by a
# comment with the port's range. An input without that comment is the design's clock (the
# writer gives it none); a design without one is combinational.
#
# Usage: wrap.sh DESIGN.v [TOP]   (TOP: the first module of the file by default)
# Prints the wrapper module `fpga_wrap` on standard output; a line "// ports: IN OUT" gives
# the number of input and output bits the wrapper registers.
set -euo pipefail
design=${1:?usage: wrap.sh DESIGN.v [TOP]}
top=${2:-}
if [ -z "$top" ]; then
  top=$(tr -d '\r' <"$design" | sed -n 's/^module \([A-Za-z_][A-Za-z0-9_$]*\)(.*/\1/p' | head -n 1)
fi
[ -n "$top" ] || { echo "wrap.sh: no module in $design" >&2; exit 1; }

tr -d '\r' <"$design" | awk -v top="$top" '
  function fail(msg) { print "wrap.sh: " msg > "/dev/stderr"; failed = 1; exit 1 }
  done { next }
  $0 ~ "^module " top "\\(" { inside = 1; next }
  !inside { next }
  {
    line = $0
    comment = index(line, "//")
    commented = comment > 0
    if (commented) line = substr(line, 1, comment - 1)
    last = line ~ /\);/
    gsub(/[,;()]/, " ", line)
    n = split(line, f, " ")
    if (n > 0 && (f[1] == "input" || f[1] == "output")) {
      width = 1
      for (i = 2; i < n; i++)
        if (f[i] ~ /^\[[0-9]+:[0-9]+\]$/) {
          split(substr(f[i], 2, length(f[i]) - 2), r, ":")
          width = r[1] - r[2] + 1
        }
      name = f[n]
      if (f[1] == "input" && !commented) {
        if (clock != "") fail("two inputs without a range comment: " clock ", " name)
        clock = name
      } else if (f[1] == "input") {
        nin++; in_name[nin] = name; in_width[nin] = width; in_bits += width
      } else {
        nout++; out_name[nout] = name; out_width[nout] = width; out_bits += width
      }
    }
    # The rest of the file is read but not looked at: leaving early would cut the pipe
    # that feeds the file in, and the pipeline would fail on that.
    if (last) { inside = 0; done = 1 }
  }
  END {
    if (failed) exit 1
    if (!done) fail("no header of module " top)
    if (nout == 0) fail("module " top " has no output")
    chain = in_bits > 0 ? in_bits : 1
    printf "// ports: %d %d\n", in_bits, out_bits
    print "module fpga_wrap(input clk, input din, output dout);"
    printf "  reg [%d:0] chain;\n", chain - 1
    if (chain > 1) print "  always @(posedge clk) chain <= {chain[" chain - 2 ":0], din};"
    else print "  always @(posedge clk) chain <= din;"
    printf "  reg [%d:0] caught;\n", out_bits - 1
    printf "  wire [%d:0] result;\n", out_bits - 1
    printf "  %s dut(", top
    sep = ""
    at = 0
    for (i = 1; i <= nin; i++) {
      printf "%s.%s(chain[%d:%d])", sep, in_name[i], at + in_width[i] - 1, at
      at += in_width[i]; sep = ", "
    }
    if (clock != "") { printf "%s.%s(clk)", sep, clock; sep = ", " }
    at = 0
    for (i = 1; i <= nout; i++) {
      printf "%s.%s(result[%d:%d])", sep, out_name[i], at + out_width[i] - 1, at
      at += out_width[i]; sep = ", "
    }
    print ");"
    print "  always @(posedge clk) caught <= result;"
    printf "  assign dout = ^{caught, chain[%d]};\n", chain - 1
    print "endmodule"
  }'
