#!/usr/bin/env bash
# `make bench`: every benchmark program, then the instruction counts of one
# conversion per case and of one boot (linked driver, and the PE image when
# it is built), and the image size.
#
#   bench/run.sh [BUILD_DIR]     (default build; extra arguments go to the
#                                 benchmark programs, e.g. --benchmark_filter=)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
shift || true

for program in converter_bench boot_bench; do
  echo "== $program"
  "$build/bin/$program" "$@"
  echo
done

echo "== instructions of one conversion inside the converter's own code"
bench/conversion-instructions.sh "$build"
echo
echo "== instructions of one boot inside the driver's own code"
bench/boot-instructions.sh "$build"
image=$build/efi/QuenlarSbDxe.efi
if [ -f "$image" ]; then
  echo
  echo "== the same boot, run from the PE image"
  bench/boot-instructions.sh --efi "$image" "$build"
  echo
  echo "== image size"
  bench/size-budget.sh "$image"
fi
