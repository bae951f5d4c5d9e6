#!/usr/bin/env bash
# The quick form of `make bench` that CI runs: the exact figures only (the
# instruction counts of the conversions and of one boot, linked and in the
# image, and the image's sizes), each compared with its budget in
# bench/budgets.txt. Fails, naming the figure, its value and its budget, when
# one is over; and when a budget's figure was not measured or a measured
# figure has no budget, so that a figure cannot drop out unnoticed.
#
#   bench/budget-check.sh [BUILD_DIR]     measures (default build; needs
#                                         boot_once, convert_once and the image)
#   bench/budget-check.sh --outputs DIR   the outputs that bench/run.sh kept in
#                                         DIR: conversion-values, boot,
#                                         boot-image, image-values
#   --budgets FILE, first, checks against FILE instead of bench/budgets.txt.
#
# Prints one line per figure: name, value, budget, and "ok" or "OVER".
set -euo pipefail
cd "$(dirname "$0")/.."

budgets=bench/budgets.txt
if [ "${1:-}" = "--budgets" ]; then
  budgets=${2:?"--budgets needs a file"}
  shift 2
fi
outputs=""
if [ "${1:-}" = "--outputs" ]; then
  outputs=${2:?"--outputs needs a directory"}
  shift 2
fi

if [ -z "$outputs" ]; then
  build=${1:-build}
  image=$build/efi/QuenlarSbDxe.efi
  outputs=$(mktemp -d)
  trap 'rm -rf "$outputs"' EXIT
  # Side by side: the longest, the conversions, sets the time.
  bench/conversion-instructions.sh --values "$build" >"$outputs/conversion-values" &
  conversions=$!
  bench/boot-instructions.sh "$build" >"$outputs/boot" &
  boot=$!
  bench/boot-instructions.sh --efi "$image" "$build" >"$outputs/boot-image" &
  boot_image=$!
  bench/image-size.sh --values "$image" >"$outputs/image-values"
  failed=""
  wait "$conversions" || failed="$failed conversion-instructions.sh"
  wait "$boot" || failed="$failed boot-instructions.sh"
  wait "$boot_image" || failed="$failed boot-instructions.sh --efi"
  if [ -n "$failed" ]; then
    echo "budget-check: could not measure:$failed" >&2
    exit 1
  fi
fi

# "name value", one line per figure, under the names of the budget file.
figures() {
  cat "$outputs/conversion-values"
  awk '$1 == "boot_instructions" { print "boot_linked", $2; exit }' "$outputs/boot"
  awk '$1 == "boot_instructions" { print "boot_image", $2; exit }' "$outputs/boot-image"
  awk '$1 == "compressed" { print "image_lzma", $2 }
       $1 == "file" { print "image_raw", $2 }
       $1 == "content" { print "image_content", $2 }' "$outputs/image-values"
}

# Budget lines: NAME BUDGET, then a comment; "#" lines and blank ones skipped.
awk -v budgets="$budgets" '
  NR == FNR {
    if ($1 !~ /^[a-z]/ || $2 !~ /^[0-9]+$/) { printf "budget-check: measured figure line \"%s\" is not a name and a number\n", $0 > "/dev/stderr"; bad = 1; next }
    value[$1] = $2
    next
  }
  /^[ \t]*(#|$)/ { next }
  {
    if ($2 !~ /^[0-9]+$/) { printf "budget-check: %s: budget \"%s\" is not a number\n", $1, $2 > "/dev/stderr"; bad = 1; next }
    budgeted[$1] = 1
    if (!($1 in value)) { printf "budget-check: %s has a budget of %d but was not measured\n", $1, $2 > "/dev/stderr"; bad = 1; next }
    over = value[$1] > $2 + 0
    printf "%-22s %14d  budget %14d  %s\n", $1, value[$1], $2, over ? "OVER" : "ok"
    if (over) { printf "budget-check: %s is %d, over its budget of %d\n", $1, value[$1], $2 > "/dev/stderr"; bad = 1 }
  }
  END {
    for (name in value) if (!(name in budgeted)) { printf "budget-check: %s was measured (%d) but has no budget in %s\n", name, value[name], budgets > "/dev/stderr"; bad = 1 }
    exit bad
  }
' <(figures) "$budgets"
