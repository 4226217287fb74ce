#!/usr/bin/env bash
# Quality of results of the constant multiplier: for each constant, a 16-bit signed x times
# the constant is compiled by Velmora and synthesised by Yosys, beside the plain Verilog
# product `x * C` of the same widths synthesised the same way. Prints one table: the
# constant, the adders Velmora built, the Yosys cell counts of both and their ratio.
# Usage: scripts/const_mul_qor.sh [path/to/velmora-cli] [constants...]
set -euo pipefail
cli=${1:-build/velmora-cli}
shift || true
constants=("$@")
[ ${#constants[@]} -gt 0 ] || constants=(7 10 45 100 1000 12345 -13 5242885)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cells() { # verilog file, top module
  yosys -p "read_verilog $1; synth -flatten -top $2; stat" 2>/dev/null |
    awk '/Number of cells/ {n = $NF} END {print n}'
}

printf '%-10s %8s %14s %14s %7s\n' constant adders velmora_cells operator_cells ratio
for c in "${constants[@]}"; do
  printf '#nonstop\r\n#inport x man(-32768, 32767, 0)\r\ny = x * %s\r\n' "$c" >"$work/m.tessel"
  "$cli" --out-dir "$work" "$work/m.tessel" >/dev/null
  # The adders of the chain: every add or subtract statement of the generated modules.
  adders=$(grep -cE '^\s*(wire|assign).* = .*[^-]( \+ | - )' "$work/m.v" || true)
  width=$(sed -n 's/.*output signed \[\([0-9]*\):0\] y.*/\1/p' "$work/m.v")
  cat >"$work/ref.v" <<VLOG
module ref(input signed [15:0] x, output signed [$width:0] y);
  assign y = x * $c;
endmodule
VLOG
  v=$(cells "$work/m.v" _root_0)
  r=$(cells "$work/ref.v" ref)
  printf '%-10s %8s %14s %14s %7.2f\n' "$c" "$adders" "$v" "$r" "$(echo "$v / $r" | bc -l)"
done
