#!/usr/bin/env bash
# Fails when the driver image has grown past its budget: the size it had when
# the budget was set, plus 10%. A change that needs more room sets a new
# measured size below on purpose, and says why in its commit.
#
#   bench/size-budget.sh [IMAGE]     (default build/efi/QuenlarSbDxe.efi)
set -euo pipefail
cd "$(dirname "$0")/.."

image=${1:-build/efi/QuenlarSbDxe.efi}
# Bytes of the image as the default build makes it (-Os), when last measured.
measured=23552
budget=$((measured + measured / 10))

if [ ! -f "$image" ]; then
  echo "size-budget: $image is not built" >&2
  exit 1
fi
size=$(stat -c %s "$image")
echo "size-budget: $image is $size bytes, budget $budget ($measured measured + 10%)"
if [ "$size" -gt "$budget" ]; then
  echo "size-budget: the image is $((size - budget)) bytes over its budget" >&2
  exit 1
fi
