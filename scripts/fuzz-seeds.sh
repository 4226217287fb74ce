#!/usr/bin/env bash
# Writes the seed corpus of the compile fuzz target into DIR: every design of examples/
# and tests/ as it stands, followed by a NUL byte and its settings file where it has one
# (NAME.env beside NAME.tessel).
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:?usage: fuzz-seeds.sh DIR}
mkdir -p "$out"
find examples tests -name '*.tessel' | sort | while read -r src; do
  seed="$out/$(echo "$src" | tr '/' '_')"
  cp "$src" "$seed"
  env="${src%.tessel}.env"
  if [ -f "$env" ]; then
    printf '\0' >>"$seed"
    cat "$env" >>"$seed"
  fi
done
