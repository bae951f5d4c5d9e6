#!/usr/bin/env bash
# Installs the Debian packages that the build and tests need, only when some
# are missing, so a fresh machine of this kind can run `make test`.
set -euo pipefail

packages=(
  cmake ninja-build make clang lld llvm libclang-rt-14-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  clang-format clang-tidy valgrind python3 liblzma-dev libcli11-dev uefitool-cli
  libzydis-dev
)

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing missing packages: ${missing[*]}"
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  sudo_cmd=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update
"${sudo_cmd[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
