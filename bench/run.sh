#!/usr/bin/env bash
# `make bench`: the benchmark programs (times), the instruction counts of
# each conversion and of one boot (linked driver, and the PE image) and the
# image sizes, then the budget check of bench/budgets.txt and every figure
# of the README's table, both from the outputs of this one run, with the
# command that gives each.
#
#   bench/run.sh [BUILD_DIR]     (default build; extra arguments go to the
#                                 benchmark programs, e.g. --benchmark_filter=)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
shift || true
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
started=$SECONDS

# Google Benchmark warns (on stderr, with its other context lines) when the
# library itself was built without optimisation, as the distribution's package
# is; the code it measures is this build's.
library_note() {
  sed 's/^\*\*\*WARNING\*\*\* Library was built as DEBUG.*/(the benchmark library is the distribution'"'"'s debug build; the code measured is this build'"'"'s)/'
}

echo "== converter_bench"
"$build/bin/converter_bench" "$@" 2>&1 | library_note
echo
echo "== boot_bench"
"$build/bin/boot_bench" --benchmark_out="$work/boot.csv" --benchmark_out_format=csv "$@" 2>&1 |
  library_note
echo

echo "== instructions of each conversion inside the converter's own code"
bench/conversion-instructions.sh --values-file "$work/conversion-values" "$build" |
  tee "$work/conversions"
echo
echo "== instructions of one boot inside the driver's own code"
bench/boot-instructions.sh "$build" | tee "$work/boot"
image=$build/efi/QuenlarSbDxe.efi
echo
echo "== the same boot, run from the PE image"
bench/boot-instructions.sh --efi "$image" "$build" | tee "$work/boot-image"
echo
echo "== image size"
bench/image-size.sh "$image" | tee "$work/image"
bench/image-size.sh --values "$image" >"$work/image-values"
echo
echo "== the host tools against their floors"
bench/host-tools.sh "$build" | tee "$work/host-tools"
echo
echo "== budgets (bench/budgets.txt), from the figures above"
budget_status=0
bench/budget-check.sh --outputs "$work" | tee "$work/budget" || budget_status=$?

# A counter of the BootEntry row of the boot benchmark's CSV.
boot_counter() {
  awk -F, -v name="$1" '
    /^name,/ { for (i = 1; i <= NF; i++) { gsub(/"/, "", $i); column[$i] = i } next }
    $1 == "\"BootEntry\"" { printf "%d", $column[name] + 0.5 }
  ' "$work/boot.csv"
}
# The rest of the first line of FILE that starts with PREFIX.
after() { sed -n "s/^$2//p" "$work/$1" | head -n 1; }
# The value of NAME in a "NAME VALUE" line of FILE.
field() { awk -v name="$2" '$1 == name { print $2; exit }' "$work/$1"; }
thousands() { sed ':a;s/\B[0-9]\{3\}\>/,&/;ta' <<<"$1"; }
row() { printf '| %s | %s | `%s` |\n' "$1" "$2" "$3"; }

echo
echo "== figures (the README's table)"
echo "| Figure | Value | Reproduce |"
echo "|---|---|---|"
row "Image size" "$(thousands "$(field image-values file)") B, $(thousands "$(field image-values compressed)") B compressed (xz -9e --format=lzma); SizeOfImage $(printf '0x%X' "$(field image-values size_of_image)")" \
  "bench/image-size.sh"
row "Image sections, content bytes" \
  "$(awk 'NR > 3 && $1 != "all" { printf "%s%s %d (%s)", sep, $1, $2, $4; sep = ", " }' "$work/image" | sed ':a;s/\B[0-9]\{3\}\>/,&/;ta'); $(thousands "$(field image-values content)") in all" \
  "bench/image-size.sh"
row "One boot, linked driver" \
  "$(thousands "$(field boot boot_instructions)") instructions (driver/ $(thousands "$(field boot driver/)"), support/ $(thousands "$(field boot support/)"), devpath_text/ $(thousands "$(field boot devpath_text/)"))" \
  "bench/boot-instructions.sh"
row "One boot, PE image" "$(thousands "$(field boot-image boot_instructions)") instructions" \
  "bench/boot-instructions.sh --efi $image"
row "One boot's firmware calls" \
  "$(boot_counter firmware_calls), of which $(boot_counter allocations) AllocatePool and $(boot_counter frees) FreePool" \
  "build/bin/boot_bench --benchmark_filter=BootEntry"
row "One node, one text per keyword" "$(after conversions 'keyword nodes: ')" \
  "bench/conversion-instructions.sh"
row "One file path node" "$(after conversions 'file path node: ')" "bench/conversion-instructions.sh"
row "Path of 1,024 and of 4,096 nodes" \
  "$(after conversions 'path of 1,024 nodes: ' | sed 's/ instructions//'); $(after conversions 'path of 4,096 nodes: ')" \
  "bench/conversion-instructions.sh"
row "Path of 16,384 nodes: Pci(0x1,0x0); 48-byte file path nodes; 16,384 instances of two nodes" \
  "$(after conversions 'path of 16,384 nodes, Pci(0x1,0x0): ' | sed 's/ instructions//'); $(after conversions 'path of 16,384 nodes, 48-byte file path: ' | sed 's/ instructions//'); $(after conversions 'path of 16,384 instances of two nodes: ')" \
  "bench/conversion-instructions.sh"
row "Path cost by node count N" "$(after conversions 'path fit: ')" "bench/conversion-instructions.sh"
row "Host tools against their floors" \
  "$(awk '{ printf "%s%s %s", sep, $1, $2; sep = "; " }' "$work/host-tools") (ratios of user time to xxd -p and of instructions to the linked boot; decoder instructions per Pci node)" \
  "bench/host-tools.sh"
row "Budgets (CI)" \
  "$(awk '{ n++ } $NF != "ok" { over = over sep $1; sep = ", " } END { printf "%d figures, %s", n, over == "" ? "each within its budget" : "over: " over }' "$work/budget")" \
  "bench/budget-check.sh"
row "Every benchmark and count" "$((SECONDS - started)) s" "make bench"
exit "$budget_status"
