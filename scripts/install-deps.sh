#!/usr/bin/env bash
# Installs the Debian packages that the make targets use (build, tests,
# lint, sanitizers, fuzzing, benchmarks, man pages), only when some are
# missing. `install-deps.sh --list` prints the packages, one per line.
set -euo pipefail

packages=(
  # build: CMake presets with Ninja; clang, lld and llvm-objdump for the host
  # tools and the PE image; the sanitizer and fuzzer runtime of that clang
  cmake ninja-build make clang lld llvm libclang-rt-dev
  # host libraries: command lines, JSON, firmware-volume compression
  libcli11-dev nlohmann-json3-dev liblzma-dev
  # tests and benchmarks
  libgtest-dev libgmock-dev googletest libbenchmark-dev valgrind python3 uefitool-cli
  # the fuzz targets: an independent instruction decoder for the MMIO trap's
  libzydis-dev
  # man pages
  help2man
  # lint and format read the tracked sources from git
  clang-format clang-tidy git
)

if [ "${1-}" = "--list" ]; then
  printf '%s\n' "${packages[@]}"
  exit 0
fi

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

if [ "$(id -u)" -eq 0 ]; then
  as_root=()
elif command -v sudo >/dev/null 2>&1; then
  as_root=(sudo)
else
  echo "install-deps: these Debian packages are missing: ${missing[*]}" >&2
  echo "install-deps: installing them needs root, and sudo is not installed;" \
    "run scripts/install-deps.sh as root, or install the packages yourself" >&2
  exit 1
fi

echo "Installing missing packages: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${as_root[@]}" apt-get update
"${as_root[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
