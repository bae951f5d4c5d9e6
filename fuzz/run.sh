#!/usr/bin/env bash
# `make fuzz`: builds the fuzz targets with the fuzz preset into build/fuzz
# (JOBS jobs at a time) and runs every target for FUZZ_SECONDS seconds
# (default 60), FUZZ_JOBS targets at a time (default: the cores, at most 8).
# Each target keeps its corpus in build/fuzz/corpus/TARGET between runs: the
# first run starts it from the committed seed lists, later runs merge those
# seeds into what earlier runs found. Any finding (crash, property violation,
# timeout, leak) fails the run; its input is kept in
# build/fuzz/artifacts/TARGET/ and the log in build/fuzz/logs/TARGET.log.
# FUZZ_TARGETS restricts the run to the named targets. The summary gives
# each target's executions and its coverage (libFuzzer's cov and ft
# figures at the end of the run) and corpus size.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${FUZZ_SECONDS:-60}
build=build/fuzz
seeds=fuzz/seeds
cores=$(nproc)
jobs=${FUZZ_JOBS:-$((cores < 8 ? cores : 8))}

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "${JOBS:-$cores}"

# target | seed mode | seed lists | dictionary
targets=(
  "text_to_device_path_fuzzer|text|device_paths.txt|devpath.dict"
  "text_to_device_node_fuzzer|text|device_paths.txt|devpath.dict"
  "conversion_alloc_failure_fuzzer|alloc|device_paths.txt|devpath.dict"
  "numeric_text_fuzzer|text|numbers.txt addresses.txt|numeric.dict"
  "address_text_fuzzer|text|addresses.txt numbers.txt|numeric.dict"
  "device_path_toolkit_fuzzer|pair|binary_paths.txt|"
  "firmware_volume_fuzzer|text||"
  "pe_loader_fuzzer|text||"
  "mmio_move_fuzzer|text||"
  "text_codec_fuzzer|text|device_paths.txt|"
  "device_path_round_trip_fuzzer|alloc|device_paths.txt|devpath.dict"
  "device_path_decoder_fuzzer|pair|binary_paths.txt load_options.txt|"
  "boot_scenario_fuzzer|hex|boot_options.txt|"
  "scenario_file_fuzzer|text|scenario_files.txt|scenario.dict"
)

# A target without a row would be built and never run.
for source in fuzz/*_fuzzer.cpp; do
  name=$(basename "$source" .cpp)
  if ! printf '%s\n' "${targets[@]}" | grep -q "^$name|"; then
    echo "fuzz: $name has no row in fuzz/run.sh"
    exit 1
  fi
done

# One target: its corpus made or merged, then the run. Writes its summary
# line to $build/results/TARGET; a target without one did not finish.
run_target() {
  local target=$1 mode=$2 lists=$3 dict=$4
  local corpus="$build/corpus/$target" fresh="$build/seeds/$target"
  local artifacts="$build/artifacts/$target" log="$build/logs/$target.log"
  rm -rf "$fresh"
  mkdir -p "$corpus" "$fresh" "$artifacts" "$build/logs"
  for list in $lists; do
    python3 fuzz/seed_corpus.py "$mode" "$seeds/$list" "$fresh"
  done
  local options=(-timeout=10 -rss_limit_mb=2048 -max_len=8192 -artifact_prefix="$artifacts/")
  if [ -n "$dict" ]; then
    options+=(-dict="fuzz/$dict")
  fi
  if [ -z "$(ls -A "$corpus")" ]; then
    cp -r "$fresh"/. "$corpus"/
  elif [ -n "$(ls -A "$fresh")" ]; then
    # Only the seeds that add coverage join what earlier runs kept.
    "$build/$target" "${options[@]}" -merge=1 "$corpus" "$fresh" >"$log.merge" 2>&1 || true
  fi
  local result=ok
  if ! "$build/$target" "${options[@]}" -max_total_time="$seconds" -print_final_stats=1 \
      "$corpus" >"$log" 2>&1; then
    result=FINDING
  fi
  local runs cov ft
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  cov=$(grep -o ' cov: [0-9]*' "$log" | tail -n 1 | tr -dc '0-9')
  ft=$(grep -o ' ft: [0-9]*' "$log" | tail -n 1 | tr -dc '0-9')
  printf '%-34s %12s %7s %7s %7s  %s\n' "$target" "${runs:-?}" "${cov:-?}" "${ft:-?}" \
    "$(ls -A "$corpus" | wc -l)" "$result" >"$build/results/$target"
}

rm -rf "$build/results"
mkdir -p "$build/results"
selected=()
for entry in "${targets[@]}"; do
  target=${entry%%|*}
  if [ -n "${FUZZ_TARGETS:-}" ] && [[ " $FUZZ_TARGETS " != *" $target "* ]]; then
    continue
  fi
  selected+=("$entry")
done

echo "fuzz: ${#selected[@]} targets, ${seconds}s each, at most $jobs at a time"
for entry in "${selected[@]}"; do
  IFS='|' read -r target mode lists dict <<<"$entry"
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do
    wait -n || true
  done
  run_target "$target" "$mode" "$lists" "$dict" &
done
wait

failed=()
printf '%-34s %12s %7s %7s %7s  %s\n' target executions cov ft corpus result
for entry in "${selected[@]}"; do
  target=${entry%%|*}
  if [ -f "$build/results/$target" ]; then
    cat "$build/results/$target"
  else
    printf '%-34s %12s %7s %7s %7s  %s\n' "$target" ? ? ? ? "DID NOT FINISH"
  fi
  if ! grep -q ' ok$' "$build/results/$target" 2>/dev/null; then
    failed+=("$target")
  fi
done
if [ ${#failed[@]} -ne 0 ]; then
  for target in "${failed[@]}"; do
    echo "fuzz: $target: FINDING (log $build/logs/$target.log, inputs in $build/artifacts/$target/)"
    tail -n 40 "$build/logs/$target.log"
  done
  echo "fuzz: findings in ${failed[*]}"
  exit 1
fi
