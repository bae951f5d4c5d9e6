#include "sim_firmware.h"

#include "support/firmware_tables.h"
#include "uefi/status.h"

namespace sim {

namespace {

SimFirmware *gActiveFirmware = nullptr;

// Members that the simulation does not provide answer EFI_UNSUPPORTED. With
// the Microsoft x64 convention the caller owns the argument area, so one
// argument-less function serves every signature.
EFI_STATUS EFIAPI UnsupportedService() { return EFI_UNSUPPORTED; }

EFI_STATUS EFIAPI AllocatePoolThunk(EFI_MEMORY_TYPE Type, UINTN Size, VOID **Buffer) {
  return SimFirmware::Active()->Pool().Allocate(Type, Size, Buffer);
}

EFI_STATUS EFIAPI FreePoolThunk(VOID *Buffer) {
  return SimFirmware::Active()->Pool().Free(Buffer);
}

template <typename Table>
void FillUnsupported(Table &Services) {
  // Every member after the header is one pointer-sized slot.
  auto **Slots = reinterpret_cast<void **>(reinterpret_cast<char *>(&Services) + sizeof(EFI_TABLE_HEADER));
  size_t Count = (sizeof(Table) - sizeof(EFI_TABLE_HEADER)) / sizeof(void *);
  for (size_t Index = 0; Index < Count; Index++) {
    Slots[Index] = reinterpret_cast<void *>(&UnsupportedService);
  }
}

}  // namespace

SimFirmware::SimFirmware() {
  FillUnsupported(Bs);
  FillUnsupported(Rt);
  Bs.Hdr.Signature = 0x56524553544F4F42ULL;  // "BOOTSERV"
  Bs.Hdr.HeaderSize = sizeof(Bs);
  Rt.Hdr.Signature = 0x56524553544E5552ULL;  // "RUNTSERV"
  Rt.Hdr.HeaderSize = sizeof(Rt);
  St.Hdr.Signature = 0x5453595320494249ULL;  // "IBI SYST"
  St.Hdr.HeaderSize = sizeof(St);
  Bs.AllocatePool = AllocatePoolThunk;
  Bs.FreePool = FreePoolThunk;
  St.BootServices = &Bs;
  St.RuntimeServices = &Rt;
}

SimFirmware::~SimFirmware() {
  if (gActiveFirmware == this) {
    gActiveFirmware = nullptr;
    gSystemTable = nullptr;
    gBootServices = nullptr;
    gRuntimeServices = nullptr;
  }
}

void SimFirmware::Activate() {
  gActiveFirmware = this;
  gSystemTable = &St;
  gBootServices = &Bs;
  gRuntimeServices = &Rt;
}

SimFirmware *SimFirmware::Active() { return gActiveFirmware; }

}  // namespace sim
