#!/usr/bin/env bash
# The FPGA flow for one Verilog design: the design is wrapped so that every input and
# output is a flip-flop (wrap.sh), synthesised by Yosys for the iCE40 family, and placed
# and routed by nextpnr on an iCE40 HX8K (package ct256) with several placement seeds.
#
# Debian's nextpnr-ice40 0.4 can route forever when one net drives two inputs of one logic
# cell (Yosys makes such cells for the sign bits of `a + a`): unshare_inputs.py rewrites
# those cells first, keeping the logic, and each run also has a time limit; a run that hits
# it counts as unrouted and the median is taken over the routed seeds. A design slower than
# nextpnr's default target still reports its clock (--timing-allow-fail).
#
# Usage: flow.sh [-s SEEDS] [-t SECONDS] [-f MHZ] [-w WORKDIR] [-n] DESIGN.v [TOP]
#   -s SEEDS    placement seeds 1..SEEDS (default 3, or $FPGA_SEEDS)
#   -t SECONDS  time limit of one place and route (default 300, or $FPGA_TIMEOUT)
#   -f MHZ      the target clock handed to nextpnr (default: nextpnr's own, 12 MHz)
#   -w WORKDIR  keep the wrapper, netlist and logs there (default: a temporary folder)
#   -n          no synthesis of the design alone (design_ff is then "-")
# Prints one "key value" line each (the figures of the median seed):
#   top NAME             the design's top module
#   seeds N ROUTED       seeds run, seeds routed in time
#   mhz F                measured maximum clock, median over the routed seeds
#   seed_mhz F1 F2 ...   each seed's clock ("-" where a seed was not routed)
#   path_ns T            the critical path, 1000 / mhz
#   logic_ns L           logic and routing parts of the critical path of the
#   routing_ns R           seed that gave the median
#   lc N                 logic cells after packing (the wrapper's included)
#   ff N                 flip-flops of the wrapped design
#   design_ff N          flip-flops of the design alone (synthesised without the wrapper)
#   wrapper_bits IN OUT  input and output bits the wrapper registers
#   unshared N           cells rewritten so that none reads one net twice
# Exit status 1 when no seed routed, 2 for bad usage or a failed synthesis.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
seeds=${FPGA_SEEDS:-3}
limit=${FPGA_TIMEOUT:-300}
freq=""
work=""
alone=1
while getopts "s:t:f:w:n" opt; do
  case $opt in
  s) seeds=$OPTARG ;;
  t) limit=$OPTARG ;;
  f) freq=$OPTARG ;;
  w) work=$OPTARG ;;
  n) alone=0 ;;
  *) exit 2 ;;
  esac
done
shift $((OPTIND - 1))
design=${1:?usage: flow.sh [-s SEEDS] [-t SECONDS] [-f MHZ] [-w WORKDIR] DESIGN.v [TOP]}
top=${2:-}
if [ -z "$work" ]; then
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
fi
mkdir -p "$work"
if [ -z "$top" ]; then
  top=$(tr -d '\r' <"$design" | sed -n 's/^module \([A-Za-z_][A-Za-z0-9_$]*\)(.*/\1/p' | head -n 1)
fi

bash "$here/wrap.sh" "$design" "$top" >"$work/wrap.v" || exit 2
read -r _ _ in_bits out_bits < <(head -n 1 "$work/wrap.v")

# One Yosys run synthesises the design alone (for its own flip-flops) and then wrapped.
alone_script=""
[ "$alone" -eq 1 ] && alone_script="design -save sources
    synth_ice40 -top $top
    tee -q -o $work/design.stat stat
    design -load sources"
rm -f "$work/design.stat"
if ! yosys -q -l "$work/yosys.log" -p "
    read_verilog $(printf '%q' "$design") $work/wrap.v
    $alone_script
    synth_ice40 -top fpga_wrap -json $work/wrap.json
    tee -q -o $work/wrap.stat stat" >/dev/null 2>&1; then
  echo "flow.sh: synthesis failed, see $work/yosys.log" >&2
  tail -n 5 "$work/yosys.log" >&2 || true
  exit 2
fi
# Flip-flops of a statistics file: every SB_DFF* cell.
flops() {
  if [ -f "$1" ]; then awk '$1 ~ /^SB_DFF/ { n += $2 } END { print n + 0 }' "$1"; else echo -; fi
}

unshared=$(python3 "$here/unshare_inputs.py" "$work/wrap.json" "$work/routed.json") || exit 2

seed_mhz=()
seed_split=()
for ((s = 1; s <= seeds; s++)); do
  log="$work/pnr-$s.log"
  args=(--hx8k --package ct256 --json "$work/routed.json" --seed "$s" --timing-allow-fail -q
    -l "$log")
  [ -n "$freq" ] && args+=(--freq "$freq")
  if timeout "$limit" nextpnr-ice40 "${args[@]}" >/dev/null 2>&1 &&
    grep -q 'Max frequency for clock' "$log"; then
    # The last report is the one after routing; the critical path of the clock is the
    # first "logic, routing" line after its header.
    seed_mhz+=("$(grep 'Max frequency for clock' "$log" | tail -n 1 |
      sed -n 's/.*: *\([0-9.]*\) MHz.*/\1/p')")
    seed_split+=("$(awk '/Critical path report for clock/ { on = 1 }
      on && /ns logic, .* ns routing/ { print $2, $5; exit }' "$log")")
    [ -n "${lc:-}" ] || lc=$(awk '/ICESTORM_LC:/ { sub("/", " "); print $3; exit }' "$log")
  else
    seed_mhz+=("-")
    seed_split+=("- -")
  fi
done

routed=0
for m in "${seed_mhz[@]}"; do [ "$m" = "-" ] || routed=$((routed + 1)); done
echo "top $top"
echo "seeds $seeds $routed"
echo "seed_mhz ${seed_mhz[*]}"
if [ "$routed" -eq 0 ]; then
  echo "flow.sh: no seed was placed and routed within $limit s, see $work" >&2
  exit 1
fi
# The median seed: the middle of the routed seeds by clock (the lower middle of an even
# count, so that the figure is one that was measured).
median=$(for i in "${!seed_mhz[@]}"; do
  [ "${seed_mhz[$i]}" = "-" ] || echo "${seed_mhz[$i]} $i"
done | sort -g | awk '{ v[NR] = $2 } END { print v[int((NR + 1) / 2)] }')
mhz=${seed_mhz[$median]}
read -r logic_ns routing_ns <<<"${seed_split[$median]}"
echo "mhz $mhz"
echo "path_ns $(awk -v f="$mhz" 'BEGIN { printf "%.3f", 1000 / f }')"
echo "logic_ns ${logic_ns:--}"
echo "routing_ns ${routing_ns:--}"
echo "lc ${lc:--}"
echo "ff $(flops "$work/wrap.stat")"
echo "design_ff $(flops "$work/design.stat")"
echo "wrapper_bits $in_bits $out_bits"
echo "unshared $unshared"
