#!/usr/bin/env bash
# `make fuzz`: builds the fuzz targets with the fuzz preset into build/fuzz
# (JOBS jobs at a time), refreshes each target's work corpus
# (build/fuzz/corpus/TARGET) from the committed seed lists, and runs each
# target for FUZZ_SECONDS seconds (default 60). Any finding (crash, property
# violation, timeout, leak) fails the run; its input is kept in
# build/fuzz/artifacts/TARGET/. FUZZ_TARGETS restricts the run to the named
# targets.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${FUZZ_SECONDS:-60}
build=build/fuzz
seeds=fuzz/seeds

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "${JOBS:-$(nproc)}"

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
)

# A target without a row would be built and never run.
for source in fuzz/*_fuzzer.cpp; do
  name=$(basename "$source" .cpp)
  if ! printf '%s\n' "${targets[@]}" | grep -q "^$name|"; then
    echo "fuzz: $name has no row in fuzz/run.sh"
    exit 1
  fi
done

failed=()
for entry in "${targets[@]}"; do
  IFS='|' read -r target mode lists dict <<<"$entry"
  if [ -n "${FUZZ_TARGETS:-}" ] && [[ " $FUZZ_TARGETS " != *" $target "* ]]; then
    continue
  fi
  corpus="$build/corpus/$target"
  artifacts="$build/artifacts/$target"
  mkdir -p "$corpus" "$artifacts"
  for list in $lists; do
    python3 fuzz/seed_corpus.py "$mode" "$seeds/$list" "$corpus"
  done
  options=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=8192
           -print_final_stats=1 -artifact_prefix="$artifacts/")
  if [ -n "$dict" ]; then
    options+=(-dict="fuzz/$dict")
  fi
  log="$build/$target.log"
  if "$build/$target" "${options[@]}" "$corpus" >"$log" 2>&1; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    echo "fuzz: $target: ${runs:-?} runs in ${seconds}s, no finding"
  else
    echo "fuzz: $target: FINDING (log $log, inputs in $artifacts/)"
    tail -n 40 "$log"
    failed+=("$target")
  fi
done

if [ ${#failed[@]} -ne 0 ]; then
  echo "fuzz: findings in ${failed[*]}"
  exit 1
fi
