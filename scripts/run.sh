#!/usr/bin/env bash
# `make run [ARGS=...]`: boots the driver in the simulated DXE firmware and
# prints the report. ARGS go to dxe-sim as they are, and then its output and
# exit status are all there is; without them a hint on running the built
# PE32+ image follows the report.
set -euo pipefail
dxe_sim=${QUENLAR_BIN_DIR:-$(dirname "$0")/../build/bin}/dxe-sim
if [ $# -gt 0 ]; then
  exec "$dxe_sim" "$@"
fi
"$dxe_sim"
echo
echo "The built PE32+ image runs the same way: build/bin/dxe-sim --efi build/efi/QuenlarSbDxe.efi"
echo "Options go through ARGS, such as: make run ARGS='--json --usb 1,0,1,1'"
