#!/usr/bin/env bash
# The closing summary of `make run`: where the outputs are, the latency and the registers
# from the design report, and the testbench's verdict.
# Usage: run-summary.sh SOURCE.tessel OUT_DIR BASE
set -euo pipefail

source_file=$1
out=$2
base=$3
report="$out/$base.rpt"
simulation="$out/$base.sim"

for f in "$report" "$simulation"; do
  if [ ! -f "$f" ]; then
    echo "run-summary: $f is missing" >&2
    exit 1
  fi
done

# The report's texts end their lines with CR LF.
rpt=$(tr -d '\r' <"$report")
module=$(printf '%s\n' "$rpt" | sed -n 's/^design //p')
limit=$(printf '%s\n' "$rpt" | sed -n 's/^pipelined with the logic-delay limit //p')
registers=$(printf '%s\n' "$rpt" | sed -n 's/^registers: //p')
# The rows of the output table: name, bits, latency.
latencies=$(printf '%s\n' "$rpt" | awk '
  /^  output / { table = 1; next }
  table && NF == 0 { exit }
  table { printf "    %-10s %s bits, latency %s clock cycles\n", $1, $2, $3 }')
verdict=$(grep -E '^(PASS|FAIL) ' "$simulation" | tail -n 1 || true)

describe() {
  case $1 in
  "$base.v") echo "the Verilog, top module $module (pipelined with the logic-delay limit ${limit:-none})" ;;
  "${base}_tb.v") echo "the self-checking testbench of the check's vectors" ;;
  "$base.rpt") echo "the report: latencies, registers, operations, longest path" ;;
  "$base.csv") echo "the checker's expected values, one row per clock cycle" ;;
  "$base.node") echo "the node view: every wire with its range" ;;
  "$base.func") echo "the function view: the operations of the source" ;;
  "$base.log") echo "the log of the compile" ;;
  "$base.sim") echo "what the testbench printed in Icarus Verilog" ;;
  esac
}

echo
echo "== Velmora: $source_file, pipelined, checked and simulated =="
echo "  outputs in $out/:"
for f in "$base.v" "${base}_tb.v" "$base.rpt" "$base.csv" "$base.node" "$base.func" "$base.log" \
  "$base.sim"; do
  if [ -f "$out/$f" ]; then
    printf '    %-12s %s\n' "$f" "$(describe "$f")"
  fi
done
echo "  latency:"
printf '%s\n' "$latencies"
echo "  registers: ${registers:-none}"
echo "  testbench (Icarus Verilog): ${verdict:-no verdict}"
case $verdict in
PASS*) ;;
*) exit 1 ;;
esac
