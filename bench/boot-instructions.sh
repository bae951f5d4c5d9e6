#!/usr/bin/env bash
# Instructions that one boot on "Quenlar" (device list consumer installed,
# then PCI I/O, the awaited protocol and ready-to-boot) executes inside the
# driver's own code, counted by callgrind. The count is exact and the same
# on every run, unlike a time.
#
#   bench/boot-instructions.sh [BUILD_DIR]
#       the driver linked into boot_once: instructions of the functions
#       defined in driver/, support/ and devpath_text/ of the tree that
#       BUILD_DIR was configured from, broken down by directory. Header code
#       inlined into them (include/) counts with them; the same headers
#       inlined into the simulated firmware do not. BUILD_DIR needs DWARF 4
#       debug info, as the default build (build, RelWithDebInfo) has.
#   bench/boot-instructions.sh --efi IMAGE [BUILD_DIR]
#       the built PE image booted by boot_once: instructions executed inside
#       the image's mapping, which has no symbols, so one total only.
#
# Prints "boot_instructions N" first, then the breakdown.
set -euo pipefail
cd "$(dirname "$0")/.."

image=""
if [ "${1:-}" = "--efi" ]; then
  image=${2:?"--efi needs an image"}
  shift 2
fi
build=${1:-build}
program=$build/bin/boot_once
if [ ! -x "$program" ]; then
  echo "boot-instructions: $program is not built (make bench builds it)" >&2
  exit 1
fi
if ! command -v valgrind >/dev/null; then
  echo "boot-instructions: valgrind is not installed" >&2
  exit 1
fi
source_dir=$(sed -n 's/^CMAKE_HOME_DIRECTORY:INTERNAL=//p' "$build/CMakeCache.txt")

out=$(mktemp)
trap 'rm -f "$out"' EXIT

if [ -n "$image" ]; then
  # The PE loader maps the image at run time, so callgrind knows its code only
  # by address. Every call into the image goes through QuenlarCallCleared;
  # the target of those calls that lies at the entry point's RVA from a page
  # boundary, less that RVA, is where the image was mapped.
  # The loader's trap handling runs in named objects and is not counted.
  headers=$(llvm-objdump -p "$image")
  entry_rva=$(awk '$1 == "AddressOfEntryPoint" { print $2 }' <<<"$headers")
  image_size=$(awk '$1 == "SizeOfImage" { print $2 }' <<<"$headers")
  # The trapped configuration-window accesses need exact guest registers at
  # each memory access: without these options the handler can see a stale
  # instruction address, and the count comes out different.
  valgrind --tool=callgrind --callgrind-out-file="$out" --compress-strings=no \
    --vex-iropt-register-updates=allregs-at-mem-access --vex-guest-chase=no \
    "$program" --efi "$image" 2>/dev/null
  entry=""
  for target in $(awk '
    /^fn=/ { in_caller = index($0, "QuenlarCallCleared") > 0; next }
    in_caller && /^cfn=0x/ { print substr($0, 5) }
  ' "$out"); do
    if (((target - 0x$entry_rva) % 4096 == 0)); then
      entry=$target
      break
    fi
  done
  if [ -z "$entry" ]; then
    echo "boot-instructions: the entry point call was not found in the profile" >&2
    exit 1
  fi
  base=$((entry - 0x$entry_rva))
  limit=$((base + 0x$image_size))
  awk -v base="$base" -v limit="$limit" '
    function address(text,   value, digit, i) {
      value = 0
      for (i = 3; i <= length(text); i++) {
        digit = index("0123456789abcdef", tolower(substr(text, i, 1))) - 1
        value = value * 16 + digit
      }
      return value
    }
    /^fn=0x/ { at = address(substr($0, 4)); in_image = at >= base && at < limit; skip = 0; next }
    /^fn=/ { in_image = 0; skip = 0; next }
    /^calls=/ { skip = 1; next }
    /^[0-9+*-]/ {
      if (skip) { skip = 0; next }
      if (in_image) total += $2
      next
    }
    END { printf "boot_instructions %d\n  %-14s %d\n", total, "image", total }
  ' "$out"
  exit 0
fi

valgrind --tool=callgrind --callgrind-out-file="$out" "$program" 2>/dev/null
read -r total driver support devpath_text < <(awk -v root="$source_dir/" \
  -v dirs="driver support devpath_text" -f bench/own-instructions.awk "$out")
printf 'boot_instructions %d\n' "$total"
printf '  %-14s %d\n' driver/ "$driver" support/ "$support" devpath_text/ "$devpath_text"
