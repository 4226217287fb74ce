#!/usr/bin/env bash
# Fits the routing allowance of the delay model (DeviceDelays::route) to whole designs: the
# calibration's chains of adders are compact, each adder beside the one whose sum it reads,
# and in a full design the placer spreads them, so an adder overlaps less with the one
# before it. Each design below is measured through the FPGA flow (design.sh) and estimated
# by the model twice, without the allowance (est0) and with 1 ns (est1); est1 - est0 is the
# number of chained adders on the estimated critical path, and the allowance is the
# least-squares fit of
#     measured = est0 + route * (est1 - est0).
#
# Usage: route-fit.sh CLI ESTIMATE [-o FILE.csv]
#   CLI       the optimised velmora-cli;  ESTIMATE  the fpga_estimate program (bench/)
#   -o        the CSV (default data/fpga/ice40-hx-designs.csv); a design and variant already
#             in it is not measured again (the estimates are always made again); one that no
#             seed routed in time has "-" for its measured figures and stays out of the fit
# Columns: design,variant,mhz,path_ns,lc,ff,est0_ns,est1_ns
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
cli=${1:?usage: route-fit.sh CLI ESTIMATE [-o FILE.csv]}
estimate=${2:?usage: route-fit.sh CLI ESTIMATE [-o FILE.csv]}
shift 2
csv=data/fpga/ice40-hx-designs.csv
while getopts "o:" opt; do
  case $opt in
  o) csv=$OPTARG ;;
  *) exit 2 ;;
  esac
done

# design (source), variant (plain or a logic-delay limit)
designs=(
  "examples/fir8.tessel plain"
  "examples/fir8.tessel 4"
  "examples/fir8.tessel 2"
  "examples/fir8.tessel 1"
  "examples/gain.tessel plain"
  "examples/gain.tessel 3"
  "examples/horner.tessel plain"
  "examples/horner.tessel 4"
  "examples/magnitude.tessel plain"
  "examples/magnitude.tessel 4"
  "examples/ratio.tessel plain"
  "examples/ratio.tessel 6"
)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
old=$work/old.csv
[ -s "$csv" ] && cp "$csv" "$old" || : >"$old"
echo "design,variant,mhz,path_ns,lc,ff,est0_ns,est1_ns" >"$csv"

for entry in "${designs[@]}"; do
  read -r source variant <<<"$entry"
  base=$(basename "${source%.*}")
  env_file=${source%.*}.env
  # The settings with the variant's logic-delay limit on their first line.
  settings=$work/$base-$variant.env
  { [ "$variant" = plain ] && head -n 1 "$env_file" || printf '%s\r\n' "$variant"; } >"$settings"
  tail -n +2 "$env_file" >>"$settings"
  timing=(--timing)
  limit=(--limit "$variant")
  if [ "$variant" = plain ]; then
    timing=()
    limit=()
  fi
  measured=$(awk -F, -v d="$base" -v v="$variant" '$1 == d && $2 == v { print $3 "," $4 "," $5 "," $6 }' "$old")
  if [ -z "$measured" ]; then
    out=out/fpga/$base-$variant
    fig() { awk -v k="$1" '$1 == k { print $2; exit }' "$out/flow.txt"; }
    if bash "$here/design.sh" "$cli" "$source" "$settings" "$out" "${timing[@]}" >&2; then
      measured="$(fig mhz),$(fig path_ns),$(fig lc),$(fig ff)"
    else
      measured="-,-,-,-" # no seed routed in time: kept out of the fit
    fi
  fi
  ns() { "$estimate" --env "$settings" "${limit[@]}" --route "$1" "$source" |
    sed -n 's/^estimated critical path: \([0-9.]*\) ns.*/\1/p'; }
  echo "$base,$variant,$measured,$(ns 0),$(ns 1)" >>"$csv"
done

awk -F, 'NR > 1 && $4 != "-" {
    h = $8 - $7; d = $4 - $7; num += h * d; den += h * h; n++
    row[n] = $1 " " $2; meas[n] = $4; e0[n] = $7; hops[n] = h
  }
  END {
    route = den > 0 ? num / den : 0
    printf "route %.3f (fitted over %d designs)\n", route, n
    for (i = 1; i <= n; i++) {
      e = e0[i] + route * hops[i]
      printf "  %-12s measured %7.3f ns  estimated %7.3f ns  (%+.1f%%)\n", row[i], meas[i], e, (e - meas[i]) / meas[i] * 100
    }
  }' "$csv"
