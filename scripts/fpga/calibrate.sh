#!/usr/bin/env bash
# Delay calibration of the FPGA flow: small designs of each operation the Verilog writer
# emits, over a range of widths, each between registers (wrap.sh), through the same
# synthesis and place and route as `make fpga` (flow.sh). One CSV row per design.
#
# The designs, in the forms the writer gives its nodes (signed operands sign-extended to
# the result's width):
#   reg     y = a                               a register to register path (w bits)
#   add     y = {a[w-1], a} + {b[w-1], b}       a ripple adder of w + 1 bits
#   sub     y = {a[w-1], a} - {b[w-1], b}
#   add2    two adders in series: s = a + b; y = s + c, each widened by one bit
#   add3    three adders in series
#   shadd   y = {a, 3'd0} + {{3{a[w-1]}}, a}    a shift-add step of a constant multiplier
#   mpx     y = s ? a : b                       a selection of w bits
#   mpx2    two selections in series, w bits (mpx3: three)
#   and     y = a & b of w bits (exor: ^)
#   ror     y = |a, an or-reduction of w bits (rxor: ^a)
#   mul     y = a * b, signed, a of w bits and b of w2 bits
# Columns: device,op,w,w2,seeds,routed,mhz,path_ns,logic_ns,routing_ns,lc
# (w2 is 0 where an operation has one width; the figures are those of the median seed).
#
# Usage: calibrate.sh [-o FILE.csv] [-s SEEDS] [-t SECONDS] [OP...]
#   -o  the CSV to extend (default data/fpga/ice40-hx.csv); designs already in it are
#       skipped, so an interrupted run goes on where it stopped
#   OP  only these operations (default all)
# Another device: copy flow.sh's nextpnr line for it and run with another -o.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
csv=data/fpga/ice40-hx.csv
seeds=3
limit=300
while getopts "o:s:t:" opt; do
  case $opt in
  o) csv=$OPTARG ;;
  s) seeds=$OPTARG ;;
  t) limit=$OPTARG ;;
  *) exit 2 ;;
  esac
done
shift $((OPTIND - 1))
ops=("$@")
[ ${#ops[@]} -gt 0 ] || ops=(reg add sub add2 add3 shadd mpx mpx2 mpx3 and exor ror rxor mul)
device=ice40-hx
mkdir -p "$(dirname "$csv")"
[ -s "$csv" ] || echo "device,op,w,w2,seeds,routed,mhz,path_ns,logic_ns,routing_ns,lc" >"$csv"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The widths of each operation (w, or w:w2 for the two widths of a product).
widths() {
  case $1 in
  reg) echo 1 16 64 ;;
  add) echo 2 4 8 12 16 32 64 ;;
  sub) echo 4 8 16 32 64 ;;
  add2 | add3) echo 8 32 64 ;;
  shadd) echo 16 ;;
  mpx | ror | rxor) echo 2 4 16 64 ;;
  mpx2 | mpx3) echo 16 ;;
  and) echo 1 32 ;;
  exor) echo 32 ;;
  mul) echo 4:4 8:8 12:12 16:16 4:16 8:16 2:16 ;;
  esac
}

# Port lines in the writer's layout: "input [signed] [H:L] name" with a range comment.
port() { # direction width name
  local vect=""
  [ "$2" -gt 1 ] && vect="[$(($2 - 1)):0] "
  local signed=""
  [ "$2" -gt 1 ] && signed="signed "
  printf '\t%s %s%s%s,\t// (range)\n' "$1" "$signed" "$vect" "$3"
}
sext() { # name width bits: the name sign-extended by `bits` bits
  if [ "$3" -eq 0 ]; then echo "$1"; else echo "{{$3{$1[$(($2 - 1))]}}, $1}"; fi
}

design() { # op w w2 -> Verilog of module cal on stdout
  local op=$1 w=$2 w2=$3 body="" ports=""
  case $op in
  reg)
    ports+=$(port input "$w" a)$'\n'$(port output "$w" y)
    body="assign y = a;" ;;
  add | sub)
    local o='+'
    [ "$op" = sub ] && o='-'
    ports+=$(port input "$w" a)$'\n'$(port input "$w" b)$'\n'$(port output $((w + 1)) y)
    body="assign y = $(sext a "$w" 1) $o $(sext b "$w" 1);" ;;
  add2 | add3)
    local k=${op#add}
    ports+=$(port input "$w" a)
    local names=(a b c d)
    for ((i = 1; i <= k; i++)); do ports+=$'\n'$(port input "$w" "${names[$i]}"); done
    ports+=$'\n'$(port output $((w + k)) y)
    local prev=a pw=$w
    for ((i = 1; i <= k; i++)); do
      local left="s$i"
      [ "$i" -eq "$k" ] && left=y || body+="wire signed [$pw:0] $left = "
      [ "$i" -eq "$k" ] && body+="assign y = "
      body+="$(sext "$prev" "$pw" 1) + $(sext "${names[$i]}" "$w" $((pw + 1 - w)));"$'\n\t'
      prev=$left
      pw=$((pw + 1))
    done ;;
  shadd)
    ports+=$(port input "$w" a)$'\n'$(port output $((w + 3)) y)
    body="assign y = {a, 3'd0} + $(sext a "$w" 3);" ;;
  mpx | mpx2 | mpx3)
    local k=${op#mpx}
    k=${k:-1}
    local names=(a b c d)
    ports+=$(port input "$w" a)
    for ((i = 1; i <= k; i++)); do
      ports+=$'\n'$(port input "$w" "${names[$i]}")$'\n'$(port input 1 "s$i")
    done
    ports+=$'\n'$(port output "$w" y)
    local prev=a
    for ((i = 1; i <= k; i++)); do
      if [ "$i" -eq "$k" ]; then body+="assign y = "; else
        body+="wire signed [$((w - 1)):0] m$i = "
      fi
      body+="s$i ? $prev : ${names[$i]};"$'\n\t'
      prev=m$i
    done ;;
  and | exor)
    local o='&'
    [ "$op" = exor ] && o='^'
    ports+=$(port input "$w" a)$'\n'$(port input "$w" b)$'\n'$(port output "$w" y)
    body="assign y = a $o b;" ;;
  ror | rxor)
    local o='|'
    [ "$op" = rxor ] && o='^'
    ports+=$(port input "$w" a)$'\n'$(port output 1 y)
    body="assign y = ${o}a;" ;;
  mul)
    ports+=$(port input "$w" a)$'\n'$(port input "$w2" b)$'\n'$(port output $((w + w2)) y)
    body="assign y = a * b;" ;;
  esac
  printf 'module cal(\r\n%s\r\n\t%s\r\nendmodule\r\n' "$(printf '%s' "$ports" | sed '$ s/,\t/);\t/')" "$body"
}

for op in "${ops[@]}"; do
  for widths_of in $(widths "$op"); do
    w=${widths_of%%:*}
    w2=0
    [ "$widths_of" != "$w" ] && w2=${widths_of#*:}
    if grep -q "^$device,$op,$w,$w2," "$csv"; then continue; fi
    design "$op" "$w" "$w2" >"$work/cal.v"
    if bash "$here/flow.sh" -n -s "$seeds" -t "$limit" -w "$work/flow" "$work/cal.v" cal \
      >"$work/fig.txt"; then
      fig() { awk -v k="$1" '$1 == k { print $2; exit }' "$work/fig.txt"; }
      routed=$(awk '$1 == "seeds" { print $3 }' "$work/fig.txt")
      echo "$device,$op,$w,$w2,$seeds,$routed,$(fig mhz),$(fig path_ns),$(fig logic_ns),$(fig routing_ns),$(fig lc)" >>"$csv"
    else
      echo "$device,$op,$w,$w2,$seeds,0,-,-,-,-,-" >>"$csv"
    fi
    tail -n 1 "$csv"
  done
done
