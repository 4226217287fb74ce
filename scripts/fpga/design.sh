#!/usr/bin/env bash
# `make fpga`: compiles a TESSEL design with velmora-cli, runs the FPGA flow (flow.sh) on
# its Verilog and prints the measured clock, logic cells and flip-flops, beside the
# estimate of the design report when the report carries one.
#
# Usage: design.sh CLI DESIGN.tessel [ENV [OUT_DIR [VELMORA_ARGS...]]]
#   ENV      the settings file ("": DESIGN.env when there is one, else none)
#   OUT_DIR  where the compiled views and the flow's files go ("": out/fpga/NAME)
#   VELMORA_ARGS  the options of the compile (none: the design as compiled, not pipelined);
#            --report is always given
# The flow's own options come from FPGA_SEEDS, FPGA_TIMEOUT and FPGA_FREQ.
#
# The estimate is read from two lines of BASE.rpt, either or both of which may be there:
#   estimated critical path: T ns ...
#   estimated clock: F MHz ...
# (T and F decimal numbers; anything after the unit is ignored.)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
cli=${1:?usage: design.sh CLI DESIGN.tessel [ENV [OUT_DIR [VELMORA_ARGS...]]]}
source_file=${2:?usage: design.sh CLI DESIGN.tessel [ENV [OUT_DIR [VELMORA_ARGS...]]]}
env_file=${3:-}
out=${4:-}
shift $(($# < 4 ? $# : 4))
velmora_args=("$@")

[ -f "$source_file" ] || { echo "design.sh: no file $source_file" >&2; exit 2; }
base=$(basename "${source_file%.*}")
[ -n "$env_file" ] || { [ -f "${source_file%.*}.env" ] && env_file=${source_file%.*}.env; } || true
out=${out:-out/fpga/$base}
mkdir -p "$out"
env_args=()
[ -n "$env_file" ] && env_args=(--env "$env_file")

"$cli" "${env_args[@]}" --out-dir "$out" --report "${velmora_args[@]}" "$source_file"
report="$out/$base.rpt"
top=$(tr -d '\r' <"$report" | sed -n 's/^design //p')
bash "$here/flow.sh" ${FPGA_SEEDS:+-s "$FPGA_SEEDS"} ${FPGA_TIMEOUT:+-t "$FPGA_TIMEOUT"} \
  ${FPGA_FREQ:+-f "$FPGA_FREQ"} -w "$out/flow" "$out/$base.v" "$top" >"$out/flow.txt"

figure() { awk -v k="$1" '$1 == k { $1 = ""; sub(/^ /, ""); print; exit }' "$out/flow.txt"; }
mhz=$(figure mhz)
path=$(figure path_ns)
read -r seeds routed <<<"$(figure seeds)"
read -r in_bits out_bits <<<"$(figure wrapper_bits)"
rpt=$(tr -d '\r' <"$report")
est_path=$(printf '%s\n' "$rpt" | sed -n 's/^estimated critical path: *\([0-9.]*\) *ns.*/\1/p' | head -n 1)
est_mhz=$(printf '%s\n' "$rpt" | sed -n 's/^estimated clock: *\([0-9.]*\) *MHz.*/\1/p' | head -n 1)
# Either estimate line gives the other figure.
if [ -n "$est_path" ] && [ -z "$est_mhz" ]; then
  est_mhz=$(awk -v t="$est_path" 'BEGIN { if (t > 0) printf "%.2f", 1000 / t }')
elif [ -z "$est_path" ] && [ -n "$est_mhz" ]; then
  est_path=$(awk -v f="$est_mhz" 'BEGIN { if (f > 0) printf "%.3f", 1000 / f }')
fi

echo "fpga: $base on iCE40 HX8K (ct256), every input and output registered"
echo "  compiled with: ${velmora_args[*]:-no options (not pipelined)}${env_file:+ (settings $env_file)}"
echo "  seeds routed: $routed of $seeds (clock: the median; per seed: $(figure seed_mhz))"
if [ -n "$est_mhz" ]; then
  printf '  %-13s %10s %12s %10s\n' "" measured estimated "est/meas"
  printf '  %-13s %10s %12s %10s\n' "clock (MHz)" "$mhz" "$est_mhz" \
    "$(awk -v e="$est_mhz" -v m="$mhz" 'BEGIN { printf "%.2f", e / m }')"
  printf '  %-13s %10s %12s %10s\n' "path (ns)" "$path" "$est_path" \
    "$(awk -v e="$est_path" -v m="$path" 'BEGIN { printf "%.2f", e / m }')"
else
  printf '  %-13s %10s MHz (critical path %s ns; the report gives no estimate)\n' "clock" "$mhz" "$path"
fi
printf '  %-13s %10s\n' "logic cells" "$(figure lc)"
printf '  %-13s %10s (the design alone %s; the wrapper registers %s input and %s output bits)\n' \
  "flip-flops" "$(figure ff)" "$(figure design_ff)" "$in_bits" "$out_bits"
echo "  files: $out (flow figures in $out/flow.txt)"
