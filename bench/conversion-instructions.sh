#!/usr/bin/env bash
# Instructions that one conversion executes inside the converter's own code
# (support/ and devpath_text/), counted by callgrind: one node text per node
# class through ConvertTextToDeviceNode, then paths of 1 to 1,024 nodes
# through ConvertTextToDevicePath. Exact and the same on every run; the
# per-path figures show the quadratic growth without timing noise.
#
#   bench/conversion-instructions.sh [BUILD_DIR]   (default build)
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build}
program=$build/bin/convert_once
if [ ! -x "$program" ]; then
  echo "conversion-instructions: $program is not built (make bench builds it)" >&2
  exit 1
fi
source_dir=$(sed -n 's/^CMAKE_HOME_DIRECTORY:INTERNAL=//p' "$build/CMakeCache.txt")
out=$(mktemp)
trap 'rm -f "$out"' EXIT

# Runs in a command substitution, where a failure must be passed on by hand.
count() {
  valgrind --tool=callgrind --callgrind-out-file="$out" "$program" "$@" 2>/dev/null || exit 1
  awk -v root="$source_dir/" -v dirs="support devpath_text" -f bench/own-instructions.awk "$out" |
    cut -d' ' -f1
}

printf '%-22s %12s\n' node instructions
classes=$("$program" --list)
for class in $classes; do
  total=$(count --node "$class")
  printf '%-22s %12d\n' "$class" "$total"
done
echo
printf '%-22s %12s %14s\n' path instructions per_node
for nodes in 1 4 16 64 256 1024; do
  total=$(count --path "$nodes")
  printf '%-22s %12d %14d\n' "$nodes nodes" "$total" "$((total / nodes))"
done
