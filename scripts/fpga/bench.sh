#!/usr/bin/env bash
# `make fpga-bench`: pipelining to a clock target measured by place and route. Each design is
# compiled pipelined to each target clock by the iCE40 HX delay model (--clock-mhz F
# --device ice40-hx) and, for comparison, at the unit-delay limits 4, 2 and 1, and every
# variant goes through the flow of flow.sh (iCE40 HX8K, inputs and outputs registered).
#
# Usage: bench.sh CLI [OUT_DIR]   (designs: $BENCH_DESIGNS, targets: $BENCH_TARGETS,
#        unit limits: $BENCH_LIMITS; seeds and time limit: $FPGA_SEEDS, $FPGA_TIMEOUT)
#
# One row per design and target:
#   MHz       the measured clock (median over the seeds) and its ratio to the target
#             ("met" when at least 90% of it);
#   est/meas  the model's estimated critical path (the report's line) over the measured;
#   FF        flip-flops of the design pipelined to the target;
#   unit FF   the fewest flip-flops of a unit-delay variant (plain or a limit) that measures
#             at least the same clock, and the ratio FF / unit FF ("-" when none does).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
cli=${1:?usage: bench.sh CLI [OUT_DIR]}
out=${2:-out/fpga-bench}
designs=${BENCH_DESIGNS:-"examples/fir8 bench/fpga/fir16 bench/fpga/sad8 bench/fpga/dot4 examples/ratio examples/magnitude"}
targets=${BENCH_TARGETS:-"50 100 150"}
limits=${BENCH_LIMITS:-"4 2 1"}
mkdir -p "$out"

# flow FIGURES_FILE VARIANT_DIR SOURCE ARGS...: compiles and runs the flow; prints
# "mhz path_ns ff lc est_ns" (est_ns "-" without an estimate).
flow() {
  local dir=$1 source=$2
  shift 2
  local base env_args=()
  base=$(basename "$source" .tessel)
  [ -f "${source%.tessel}.env" ] && env_args=(--env "${source%.tessel}.env")
  mkdir -p "$dir"
  if ! "$cli" "${env_args[@]}" --out-dir "$dir" --report "$@" "$source" >"$dir/cli.txt" 2>&1; then
    echo "- - - - -"
    return
  fi
  local top
  top=$(tr -d '\r' <"$dir/$base.rpt" | sed -n 's/^design //p')
  if ! bash "$here/flow.sh" ${FPGA_SEEDS:+-s "$FPGA_SEEDS"} ${FPGA_TIMEOUT:+-t "$FPGA_TIMEOUT"} \
    -n -w "$dir/flow" "$dir/$base.v" "$top" >"$dir/flow.txt" 2>"$dir/flow.err"; then
    echo "- - - - -"
    return
  fi
  fig() { awk -v k="$1" '$1 == k { print $2; exit }' "$dir/flow.txt"; }
  local est
  est=$(tr -d '\r' <"$dir/$base.rpt" | sed -n 's/^estimated critical path: *\([0-9.]*\) ns.*/\1/p')
  echo "$(fig mhz) $(fig path_ns) $(fig ff) $(fig lc) ${est:--}"
}

printf '%-10s %6s %8s %6s %5s %8s %8s %9s %6s %8s %8s %6s\n' design target MHz ratio met \
  "est ns" "meas ns" est/meas FF "unit FF" "unit at" "FF/u"
for d in $designs; do
  source=$root/$d.tessel
  name=$(basename "$d")
  # The unit-delay variants: as compiled (not pipelined) and at each limit.
  unit_rows=()
  read -r m _ ff _ _ <<<"$(flow "$out/$name/plain" "$source")"
  unit_rows+=("$m $ff plain")
  for l in $limits; do
    read -r m _ ff _ _ <<<"$(flow "$out/$name/limit$l" "$source" --timing --set "limit_delay=$l")"
    unit_rows+=("$m $ff limit$l")
  done
  for t in $targets; do
    read -r m p ff _ est <<<"$(flow "$out/$name/mhz$t" "$source" --clock-mhz "$t" --device ice40-hx)"
    ratio=- met=- ep=-
    if [ "$m" != - ]; then
      ratio=$(awk -v m="$m" -v t="$t" 'BEGIN { printf "%.2f", m / t }')
      met=$(awk -v m="$m" -v t="$t" 'BEGIN { print (m >= 0.9 * t) ? "yes" : "no" }')
      [ "$est" != - ] && ep=$(awk -v e="$est" -v p="$p" 'BEGIN { printf "%.2f", e / p }')
    fi
    best_ff=- best_at=- ffr=-
    if [ "$m" != - ]; then
      for row in "${unit_rows[@]}"; do
        read -r um uff uat <<<"$row"
        [ "$um" = - ] && continue
        if awk -v u="$um" -v m="$m" 'BEGIN { exit !(u >= m) }' &&
          { [ "$best_ff" = - ] || [ "$uff" -lt "$best_ff" ]; }; then
          best_ff=$uff best_at=$uat
        fi
      done
      [ "$best_ff" != - ] && ffr=$(awk -v a="$ff" -v b="$best_ff" 'BEGIN { printf "%.2f", b ? a / b : 0 }')
    fi
    printf '%-10s %6s %8s %6s %5s %8s %8s %9s %6s %8s %8s %6s\n' "$name" "$t" "$m" "$ratio" \
      "$met" "$est" "$p" "$ep" "$ff" "$best_ff" "$best_at" "$ffr"
  done
  for row in "${unit_rows[@]}"; do
    read -r um uff uat <<<"$row"
    printf '%-10s %6s %8s %6s %5s %8s %8s %9s %6s %8s %8s %6s\n' "$name" "$uat" "$um" - - - - - \
      "$uff" - - -
  done
done
