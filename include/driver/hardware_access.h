// The one seam through which the driver touches hardware: aligned 32-bit
// memory accesses. The PE image performs real volatile accesses; host builds
// route them to the simulated MMIO bus.
#pragma once

#include "uefi/base_types.h"

UINT32 MmioRead32(UINTN Address);
VOID MmioWrite32(UINTN Address, UINT32 Value);
