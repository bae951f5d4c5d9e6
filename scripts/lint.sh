#!/usr/bin/env bash
# clang-format check over every tracked source, then clang-tidy with the
# checks of .clang-tidy over our own sources.
set -euo pipefail
mapfile -t sources < <(git ls-files '*.cpp' '*.h')
clang-format --dry-run -Werror "${sources[@]}"
mapfile -t units < <(git ls-files '*.cpp' | grep -v '^fuzz/' | grep -v '^efi/')
printf '%s\n' "${units[@]}" | xargs -P "$(nproc)" -n 8 clang-tidy -p build --quiet 2>/dev/null
echo "lint: clean"
