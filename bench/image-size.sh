#!/usr/bin/env bash
# Sizes of the driver image: the file, the file as a firmware volume stores a
# DXE driver (LZMA-compressed, by xz -9e --format=lzma), SizeOfImage, the
# alignments, and each section's content bytes (its VirtualSize), file bytes
# and memory protections.
#
#   bench/image-size.sh [IMAGE]            (default build/efi/QuenlarSbDxe.efi)
#   bench/image-size.sh --values [IMAGE]   "name value" lines: file, compressed,
#                                          content (all sections), size_of_image
set -euo pipefail
cd "$(dirname "$0")/.."

values=false
if [ "${1:-}" = "--values" ]; then
  values=true
  shift
fi
image=${1:-build/efi/QuenlarSbDxe.efi}
if [ ! -f "$image" ]; then
  echo "image-size: $image is not built" >&2
  exit 1
fi

file=$(stat -c %s "$image")
compressed=$(xz -9e --format=lzma -c "$image" | wc -c)
headers=$(llvm-readobj --file-headers "$image")
header() { awk -v key="$1:" '$1 == key { print $2 }' <<<"$headers"; }
# One line per section: name, content bytes, file bytes, protections.
sections=$(llvm-readobj --sections "$image" | awk '
  $1 == "Name:" { name = $2 }
  $1 == "VirtualSize:" { content = $2 }
  $1 == "RawDataSize:" { raw = $2 }
  /IMAGE_SCN_MEM_READ/ { read = "r" }
  /IMAGE_SCN_MEM_WRITE/ { write = "w" }
  /IMAGE_SCN_MEM_EXECUTE/ { execute = "x" }
  $1 == "]" && name != "" {
    print name, content, raw, read write execute
    name = ""; read = ""; write = ""; execute = ""
  }
' | while read -r name content raw access; do echo "$name $((content)) $raw $access"; done)
content=$(awk '{ sum += $2 } END { print sum }' <<<"$sections")

if $values; then
  printf 'file %d\ncompressed %d\ncontent %d\nsize_of_image %d\n' \
    "$file" "$compressed" "$content" "$(header SizeOfImage)"
  exit 0
fi
printf '%s: %d bytes, %d compressed (xz -9e --format=lzma)\n' "$image" "$file" "$compressed"
printf 'SizeOfImage 0x%X, SectionAlignment 0x%X, FileAlignment 0x%X, SizeOfHeaders 0x%X\n' \
  "$(header SizeOfImage)" "$(header SectionAlignment)" "$(header FileAlignment)" \
  "$(header SizeOfHeaders)"
printf '%-8s %8s %8s %s\n' section content file access
while read -r name bytes raw access; do
  printf '%-8s %8d %8d %s\n' "$name" "$bytes" "$raw" "$access"
done <<<"$sections"
printf '%-8s %8d\n' all "$content"
