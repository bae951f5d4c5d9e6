#!/usr/bin/env bash
# Fails when the driver image has grown past its budget: the compressed size
# (what a firmware volume stores) and the content bytes of all its sections
# (what the code and data take before page and file alignment), each as last
# measured plus 2%. A change that needs more room sets new measured sizes
# below on purpose, and says why in its commit.
#
#   bench/size-budget.sh [IMAGE]     (default build/efi/QuenlarSbDxe.efi)
set -euo pipefail
cd "$(dirname "$0")/.."

image=${1:-build/efi/QuenlarSbDxe.efi}
# The image as the default build makes it, when last measured.
measured_compressed=9238
measured_content=16558

values=$(bench/image-size.sh --values "$image")
value() { awk -v key="$1" '$1 == key { print $2 }' <<<"$values"; }

status=0
check() {
  local what=$1 size=$2 measured=$3
  local budget=$((measured + measured / 50))
  echo "size-budget: $what $size bytes, budget $budget ($measured measured + 2%)"
  if [ "$size" -gt "$budget" ]; then
    echo "size-budget: $what is $((size - budget)) bytes over its budget" >&2
    status=1
  fi
}
check "compressed image" "$(value compressed)" "$measured_compressed"
check "section content" "$(value content)" "$measured_content"
exit $status
