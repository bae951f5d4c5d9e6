#!/usr/bin/env bash
# What the host tools cost against their floors:
#
#   encode_vs_xxd     user time of `devpath --batch` over 1,000,000 lines of
#                     PciRoot(0x0)/Pci(0x1F,0x2)/Sata(0x0,0xFFFF,0x0), over that
#                     of `xxd -p` on the same file (goal: 2 at most)
#   decode_vs_xxd     the same for `devpath --decode --batch` on the hex those
#                     lines give (goal: 2 at most)
#   decode_per_pci    instructions (callgrind, the whole program) that each
#                     further Pci node of a long path costs `devpath --decode`:
#                     a path of 2,000 Pci nodes against one of 1,000 (goal:
#                     2,500 at most)
#   efi_boot_ratio    instructions of one `dxe-sim --efi` boot over those of
#                     the linked boot (goal: 1.5 at most)
#
#   bench/host-tools.sh [BUILD_DIR]     (default: build)
#
# Times are the best of three runs; instruction counts are exact.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build}
devpath=$build/bin/devpath
sim=$build/bin/dxe-sim
image=$build/efi/QuenlarSbDxe.efi
for needed in "$devpath" "$sim" "$image"; do
  if [ ! -e "$needed" ]; then
    echo "host-tools: $needed is not built (make build builds it)" >&2
    exit 1
  fi
done
for tool in valgrind xxd python3; do
  if ! command -v "$tool" >/dev/null; then
    echo "host-tools: $tool is not installed" >&2
    exit 1
  fi
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The user time of a command in seconds, best of three.
user_time() {
  local best="" seconds
  for _ in 1 2 3; do
    seconds=$({ TIMEFORMAT=%U; time "$@" >/dev/null 2>&1; } 2>&1)
    if [ -z "$best" ] || awk -v a="$seconds" -v b="$best" 'BEGIN { exit !(a < b) }'; then
      best=$seconds
    fi
  done
  echo "$best"
}

# Instructions that callgrind counts for a command, standard input from $1.
instructions() {
  local input=$1
  shift
  valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" <"$input" 2>&1 >/dev/null |
    sed -n 's/.*Collected : //p; s/.*I *refs: *//p' | tr -d ',' | head -n 1
}

ratio() {
  awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'
}

# The batch files.
awk 'BEGIN { for (n = 0; n < 1000000; n++) print "PciRoot(0x0)/Pci(0x1F,0x2)/Sata(0x0,0xFFFF,0x0)" }' \
  >"$work/paths.txt"
"$devpath" --batch <"$work/paths.txt" >"$work/hex.txt"

encode=$(user_time sh -c "\"$devpath\" --batch <\"$work/paths.txt\"")
encode_xxd=$(user_time xxd -p "$work/paths.txt")
decode=$(user_time sh -c "\"$devpath\" --decode --batch <\"$work/hex.txt\"")
decode_xxd=$(user_time xxd -p "$work/hex.txt")

# Long paths of Pci nodes, as hex on standard input.
for count in 1000 2000; do
  python3 -c "
import sys
count = int(sys.argv[1])
print('PciRoot(0x0)' + ''.join('/Pci(0x%X,0x%X)' % (n % 32, n % 8) for n in range(count)))
" "$count" >"$work/long$count.txt"
  "$devpath" --hex "$(cat "$work/long$count.txt")" >"$work/long$count.hex"
done
short=$(instructions "$work/long1000.hex" "$devpath" --decode)
long=$(instructions "$work/long2000.hex" "$devpath" --decode)

: >"$work/empty"
linked=$(instructions "$work/empty" "$sim")
efi=$(instructions "$work/empty" "$sim" --efi "$image")

echo "encode_vs_xxd $(ratio "$encode" "$encode_xxd")   (devpath ${encode}s, xxd ${encode_xxd}s user)"
echo "decode_vs_xxd $(ratio "$decode" "$decode_xxd")   (devpath ${decode}s, xxd ${decode_xxd}s user)"
echo "decode_per_pci $(((long - short) / 1000))   (1,000 Pci nodes: $short, 2,000: $long instructions)"
echo "efi_boot_ratio $(ratio "$efi" "$linked")   (--efi $efi, linked $linked instructions)"
