#!/usr/bin/env bash
# `make run`: boots the driver in the simulated DXE firmware when dxe-sim is
# built; until then, converts the board's device text with devpath.
set -euo pipefail
bin=build/bin
if [ -x "$bin/dxe-sim" ]; then
  "$bin/dxe-sim"
  if [ -f build/efi/QuenlarSbDxe.efi ]; then
    echo
    echo "The built PE32+ image runs the same way: $bin/dxe-sim --efi build/efi/QuenlarSbDxe.efi"
  fi
elif [ -x "$bin/devpath" ]; then
  echo "dxe-sim is not built yet; converting the Quenlar device text instead:"
  "$bin/devpath" 'PciRoot(0x0)/Pci(0x8,0x1)/Pci(0x0,0x3)'
else
  echo "Neither dxe-sim nor devpath is built yet: this will boot the Quenlar driver in the simulated DXE firmware."
fi
