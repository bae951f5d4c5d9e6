#!/usr/bin/env bash
# `make run`: boots the driver in the simulated DXE firmware and prints the
# report, then says how to run the built PE32+ image the same way.
set -euo pipefail
build/bin/dxe-sim "$@"
echo
echo "The built PE32+ image runs the same way: build/bin/dxe-sim --efi build/efi/QuenlarSbDxe.efi"
