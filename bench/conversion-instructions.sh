#!/usr/bin/env bash
# Instructions that each conversion executes inside the converter's own code
# (support/ and devpath_text/), counted by callgrind in one run of
# convert_once: the text of each keyword and a file path text through
# ConvertTextToDeviceNode, then paths of 1 to 4,096 nodes and the long paths
# (16,384 nodes of Pci(0x1,0x0), of 48-byte file path nodes, and 16,384
# instances of two nodes) through ConvertTextToDevicePath. Exact and the same
# on every run; the per-path figures show how the cost grows without timing
# noise, the fit gives both terms of that growth, and the last line compares
# the cost per node of the 16-node path with that of the longest.
#
#   bench/conversion-instructions.sh [BUILD_DIR]            (default build)
#   bench/conversion-instructions.sh --values [BUILD_DIR]   "name value" lines
#       only, the figures that bench/budgets.txt names: path_1024, path_4096,
#       path_pci_16384, path_file_16384, path_instances_16384, node_mean,
#       node_max, file_path_node
#   bench/conversion-instructions.sh --values-file FILE [BUILD_DIR]
#       the report, and those lines written to FILE
set -euo pipefail
cd "$(dirname "$0")/.."

values_only=false
values_file=/dev/null
if [ "${1:-}" = "--values" ]; then
  values_only=true
  shift
elif [ "${1:-}" = "--values-file" ]; then
  values_file=${2:?"--values-file needs a file"}
  shift 2
fi
build=${1:-build}
program=$build/bin/convert_once
if [ ! -x "$program" ]; then
  echo "conversion-instructions: $program is not built (make bench builds it)" >&2
  exit 1
fi
if ! command -v valgrind >/dev/null; then
  echo "conversion-instructions: valgrind is not installed" >&2
  exit 1
fi
source_dir=$(sed -n 's/^CMAKE_HOME_DIRECTORY:INTERNAL=//p' "$build/CMakeCache.txt")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Collected only inside MeasuredConversion, with one profile dumped after
# each of its calls: dump K of a group is the K-th line that convert_once
# prints for it. The groups run side by side, each in its own process; the
# long paths take most of the time.
#
# The pool fills each fresh block with a pattern, and the C library's memset
# does that with "rep stos" above a threshold, which valgrind runs a byte at
# a time: with the threshold out of reach the host's fill (not counted) takes
# a few vector stores instead, and the run a tenth of the time.
groups="short pci file instances"
for group in $groups; do
  GLIBC_TUNABLES=glibc.cpu.x86_rep_stosb_threshold=0x7fffffff:glibc.cpu.x86_rep_movsb_threshold=0x7fffffff \
    valgrind --tool=callgrind --callgrind-out-file="$work/$group.profile" --collect-atstart=no \
    --toggle-collect=MeasuredConversion --dump-after=MeasuredConversion \
    "$program" "$group" >"$work/$group.conversions" 2>"$work/$group.valgrind" &
done
failed=false
for group in $groups; do
  if ! wait -n; then
    failed=true
  fi
done
if $failed; then
  cat "$work"/*.valgrind >&2
  exit 1
fi
for group in $groups; do
  index=0
  while read -r kind name allocations; do
    index=$((index + 1))
    instructions=$(awk -v root="$source_dir/" -v dirs="support devpath_text" \
      -f bench/own-instructions.awk "$work/$group.profile.$index" | cut -d' ' -f1)
    echo "$kind $name $allocations $instructions"
  done <"$work/$group.conversions"
done >"$work/counts"

awk -v values_only="$values_only" -v values_file="$values_file" '
  # Thousands separated by commas.
  function group(number,   text, grouped) {
    text = sprintf("%d", number)
    grouped = ""
    while (length(text) > 3) {
      grouped = "," substr(text, length(text) - 2) grouped
      text = substr(text, 1, length(text) - 3)
    }
    return text grouped
  }
  $1 == "node" && values_only == "false" && !nodes_started {
    printf "%-24s %11s %12s\n", "node", "allocations", "instructions"
    nodes_started = 1
  }
  $1 == "node" {
    if (values_only == "false") printf "%-24s %11d %12d\n", $2, $3, $4
    if ($2 == "FilePath") { file_path = $4; file_path_allocations = $3; next }
    count++; value[count] = $4; sum += $4
    if (count == 1 || $4 > max) { max = $4; max_name = $2 }
    if (count == 1 || $4 < min) { min = $4; min_name = $2 }
    if (count == 1 || $3 > max_alloc) max_alloc = $3
    if (count == 1 || $3 < min_alloc) min_alloc = $3
    next
  }
  $1 == "path" {
    if (values_only == "false" && !paths_started) {
      printf "\n%-24s %11s %12s %10s\n", "path", "allocations", "instructions", "per_node"
      paths_started = 1
    }
    if (values_only == "false") printf "%-24s %11d %12d %10d\n", $2 " nodes", $3, $4, $4 / $2
    paths++; n[paths] = $2; total[paths] = $4
    next
  }
  # "long KIND_COUNT": not in the fit, which the short paths describe.
  $1 == "long" {
    split($2, part, "_")
    if (values_only == "false") printf "%-24s %11d %12d %10d\n", part[1] " " part[2], $3, $4, $4 / part[2]
    longs++; long_name[longs] = $2; long_kind[longs] = part[1]; long_count[longs] = part[2]; long_total[longs] = $4
  }
  END {
    # Middle of the sorted keyword figures.
    for (i = 1; i <= count; i++) for (j = i + 1; j <= count; j++) if (value[j] < value[i]) { t = value[i]; value[i] = value[j]; value[j] = t }
    median = count % 2 ? value[(count + 1) / 2] : (value[count / 2] + value[count / 2 + 1]) / 2
    # instructions = a N^2 + b N, least squares on the relative error, so
    # that the short paths weigh as much as the long ones.
    for (i = 1; i <= paths; i++) {
      u = n[i] * n[i] / total[i]; v = n[i] / total[i]
      uu += u * u; uv += u * v; vv += v * v; su += u; sv += v
    }
    det = uu * vv - uv * uv
    a = (su * vv - sv * uv) / det
    b = (uu * sv - uv * su) / det
    for (i = 1; i <= paths; i++) {
      r = (a * n[i] * n[i] + b * n[i]) / total[i] - 1
      if (r < 0) r = -r
      if (r > worst) worst = r
    }
    mean = int(sum / count + 0.5)
    for (i = 1; i <= paths; i++) if (n[i] == 1024 || n[i] == 4096) path_at[n[i]] = total[i]
    what["pci"] = "nodes, Pci(0x1,0x0)"; what["file"] = "nodes, 48-byte file path"; what["instances"] = "instances of two nodes"
    # The figures that the budget check compares, one "name value" line each.
    out = values_only == "true" ? "/dev/stdout" : values_file
    printf "path_1024 %d\npath_4096 %d\n", path_at[1024], path_at[4096] > out
    for (i = 1; i <= longs; i++) printf "path_%s %d\n", long_name[i], long_total[i] > out
    printf "node_mean %d\nnode_max %d\nfile_path_node %d\n", mean, max, file_path > out
    if (values_only == "true") exit
    printf "\n"
    printf "keyword nodes: mean %s, median %s, max %s (%s), min %s (%s) instructions over the %d keywords; %d to %d allocations\n", group(mean), group(median), group(max), max_name, group(min), min_name, count, min_alloc, max_alloc
    printf "file path node: %s instructions, %d allocations\n", group(file_path), file_path_allocations
    for (i = 1; i <= paths; i++) if (n[i] == 1024 || n[i] == 4096) printf "path of %s nodes: %s instructions\n", group(n[i]), group(total[i])
    for (i = 1; i <= longs; i++) printf "path of %s %s: %s instructions\n", group(long_count[i]), what[long_kind[i]], group(long_total[i])
    printf "path fit: %.2f N^2 + %s N instructions (worst point off by %.1f%%)\n", a, group(b), 100 * worst
    # A linear converter costs the same per node at 16 nodes as at the most.
    for (i = 1; i <= paths; i++) if (n[i] == 16) small = i
    if (small) printf "path per node: %s at 16 nodes, %s at %s nodes (%+.1f%%)\n", group(total[small] / 16), group(total[paths] / n[paths]), group(n[paths]), 100 * (total[paths] / n[paths] / (total[small] / 16) - 1)
  }
' "$work/counts"
