// Switching off the USB ports that Setup disabled, through the host bridge's
// indirect register window (index/data pair in PCI configuration space).
#include "driver/usb_port_disable.h"

#include "driver/driver_state.h"
#include "driver/hardware_access.h"

namespace {

UINTN ConfigAddress(UINT32 Register) {
  return PciExpressBase + (Register & kBusZeroMask);
}

}  // namespace

UINT32 UsbPortDisableMask(CONST SbBoardConfig *Config) {
  UINT32 Mask = 0;
  for (UINT32 Port = 0; Port < kSetupUsbPortCount; Port++) {
    if (Config->UsbPortEnable[Port] == 0) {
      Mask |= 1u << Port;
    }
  }
  return Mask;
}

VOID IndirectRegisterWrite(UINT32 Register, UINT32 Value) {
  // The hardware wants all four accesses, the discarded read included.
  MmioWrite32(ConfigAddress(IndexRegister), Register);
  (VOID) MmioRead32(ConfigAddress(DataRegister));
  MmioWrite32(ConfigAddress(IndexRegister), Register);
  MmioWrite32(ConfigAddress(DataRegister), Value);
}

VOID DisableUsbPorts() {
  UINT32 Mask = UsbPortDisableMask(gSbDriver.BoardConfig);
  if (Mask == 0) {
    return;
  }
  IndirectRegisterWrite(UsbPortDisableRegister, Mask | (Mask << kUsbPortMaskCopyShift));
}
