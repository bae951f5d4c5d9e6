// Host builds of the driver: the hardware seam goes to the active simulated
// firmware's MMIO bus.
#include "driver/hardware_access.h"
#include "host/firmware/sim_firmware.h"

UINT32 MmioRead32(UINTN Address) {
  return sim::SimFirmware::Active()->Mmio().Read32(Address);
}

VOID MmioWrite32(UINTN Address, UINT32 Value) {
  sim::SimFirmware::Active()->Mmio().Write32(Address, Value);
}
