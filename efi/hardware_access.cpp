// The image's side of the hardware seam: plain aligned 32-bit volatile
// accesses. Kept out of line in their own unit so that every access the
// driver makes is one of these two moves.
#include "driver/hardware_access.h"

UINT32 MmioRead32(UINTN Address) {
  return *reinterpret_cast<volatile UINT32 *>(Address);
}

VOID MmioWrite32(UINTN Address, UINT32 Value) {
  *reinterpret_cast<volatile UINT32 *>(Address) = Value;
}
