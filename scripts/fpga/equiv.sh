#!/usr/bin/env bash
# Checks that two iCE40 netlists of the board wrapper (Yosys JSON, top module fpga_wrap)
# behave alike: both are simulated in Icarus Verilog with Yosys's cell models on the same
# random input stream, and their outputs compared every cycle after the pipeline has
# filled. Used to check unshare_inputs.py: flow.sh -w DIR keeps DIR/wrap.json (as
# synthesised) and DIR/routed.json (as placed and routed).
# Usage: equiv.sh GOLD.json GATE.json [CYCLES]
set -euo pipefail
gold=${1:?usage: equiv.sh GOLD.json GATE.json [CYCLES]}
gate=${2:?usage: equiv.sh GOLD.json GATE.json [CYCLES]}
cycles=${3:-4000}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for side in gold gate; do
  json=$gold
  [ "$side" = gate ] && json=$gate
  yosys -q -p "read_json $json; hierarchy -top fpga_wrap; rename fpga_wrap $side; write_verilog -noattr -selected $work/$side.v"
done
cat >"$work/tb.v" <<VLOG
module tb;
  reg clk = 0, din = 0;
  wire d_gold, d_gate;
  integer i, bad = 0;
  gold g(.clk(clk), .din(din), .dout(d_gold));
  gate t(.clk(clk), .din(din), .dout(d_gate));
  initial begin
    for (i = 0; i < $cycles; i = i + 1) begin
      din = \$random;
      #1 clk = 1;
      #1 clk = 0;
      if (i > $cycles / 10 && d_gold !== d_gate) bad = bad + 1;
    end
    \$display("mismatches %0d of %0d cycles", bad, $cycles - $cycles / 10 - 1);
    \$finish;
  end
endmodule
VLOG
cells=$(dirname "$(readlink -f "$(command -v yosys)")")/../share/yosys/ice40/cells_sim.v
iverilog -g2012 -DNO_ICE40_DEFAULT_ASSIGNMENTS -o "$work/sim" "$work/tb.v" "$work/gold.v" \
  "$work/gate.v" "$cells"
result=$(vvp -n "$work/sim" | grep mismatches)
echo "$result"
[ "$(echo "$result" | awk '{ print $2 }')" = 0 ]
