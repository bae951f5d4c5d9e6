#include "host/firmware/gcd_spaces.h"

#include "host/firmware/service_handlers.h"
#include "host/firmware/sim_firmware.h"

namespace sim {

namespace {

constexpr uint64_t kMemoryAddressLimit = 1ULL << 48;  // the simulated processor's space
constexpr uint64_t kIoAddressLimit = 0x10000;

}  // namespace

GcdSpaces::GcdSpaces()
    : MemoryMap(kMemoryAddressLimit, EfiGcdMemoryTypeMaximum),
      IoMap(kIoAddressLimit, EfiGcdIoTypeMaximum) {}

void GcdSpaces::FailMemoryAllocationAt(uint64_t Base, EFI_STATUS Status) {
  MemoryAllocationFaults[Base] = Status;
}

std::optional<EFI_STATUS> GcdSpaces::MemoryAllocationFault(uint64_t Base) const {
  auto Found = MemoryAllocationFaults.find(Base);
  if (Found == MemoryAllocationFaults.end()) {
    return std::nullopt;
  }
  return Found->second;
}

EFI_STATUS GcdSpaces::Record(Service Called, uint64_t Base, uint64_t Length, uint64_t Value,
                             EFI_STATUS Status) {
  Log.push_back({Called, Base, Length, Value, Status});
  return Status;
}

// --- Handlers -----------------------------------------------------------------
// Every call is recorded with its arguments and result, failed or not.

EFI_STATUS ServeAddMemorySpace(SimFirmware &Firmware, std::optional<EFI_STATUS> Fault,
                               EFI_GCD_MEMORY_TYPE Type, EFI_PHYSICAL_ADDRESS Base, UINT64 Length,
                               UINT64 Capabilities) {
  GcdSpaces &Gcd = Firmware.Gcd();
  EFI_STATUS Status =
      UnderFault(Fault, [&] { return Gcd.Memory().Add(Type, Base, Length, Capabilities); });
  return Gcd.Record(Service::AddMemorySpace, Base, Length, Capabilities, Status);
}

EFI_STATUS ServeAllocateMemorySpace(SimFirmware &Firmware, std::optional<EFI_STATUS> Fault,
                                    EFI_GCD_ALLOCATE_TYPE AllocateType, EFI_GCD_MEMORY_TYPE Type,
                                    UINTN Alignment, UINT64 Length, EFI_PHYSICAL_ADDRESS *Base,
                                    EFI_HANDLE Image, EFI_HANDLE Device) {
  GcdSpaces &Gcd = Firmware.Gcd();
  const uint64_t Asked = Base == nullptr ? 0 : *Base;
  if (!Fault && Base != nullptr) {
    Fault = Gcd.MemoryAllocationFault(*Base);
  }
  EFI_STATUS Status = UnderFault(Fault, [&] {
    return Gcd.Memory().Allocate(AllocateType, Type, Alignment, Length, Base, Image, Device);
  });
  return Gcd.Record(Service::AllocateMemorySpace, Asked, Length, Type, Status);
}

EFI_STATUS ServeGetMemorySpaceDescriptor(SimFirmware &Firmware, std::optional<EFI_STATUS> Fault,
                                         EFI_PHYSICAL_ADDRESS Base,
                                         EFI_GCD_MEMORY_SPACE_DESCRIPTOR *Descriptor) {
  GcdSpaces &Gcd = Firmware.Gcd();
  EFI_STATUS Status = UnderFault(Fault, [&] {
    GcdEntry Entry;
    EFI_STATUS Found =
        Descriptor == nullptr ? EFI_INVALID_PARAMETER : Gcd.Memory().Describe(Base, &Entry);
    if (Found == EFI_SUCCESS) {
      *Descriptor = {Entry.Base,
                     Entry.Length,
                     Entry.Capabilities,
                     Entry.Attributes,
                     static_cast<EFI_GCD_MEMORY_TYPE>(Entry.Type),
                     Entry.Image,
                     Entry.Device};
    }
    return Found;
  });
  return Gcd.Record(Service::GetMemorySpaceDescriptor, Base, 0, 0, Status);
}

EFI_STATUS ServeSetMemorySpaceAttributes(SimFirmware &Firmware, std::optional<EFI_STATUS> Fault,
                                         EFI_PHYSICAL_ADDRESS Base, UINT64 Length,
                                         UINT64 Attributes) {
  GcdSpaces &Gcd = Firmware.Gcd();
  EFI_STATUS Status =
      UnderFault(Fault, [&] { return Gcd.Memory().SetAttributes(Base, Length, Attributes); });
  return Gcd.Record(Service::SetMemorySpaceAttributes, Base, Length, Attributes, Status);
}

EFI_STATUS ServeAddIoSpace(SimFirmware &Firmware, std::optional<EFI_STATUS> Fault,
                           EFI_GCD_IO_TYPE Type, EFI_PHYSICAL_ADDRESS Base, UINT64 Length) {
  GcdSpaces &Gcd = Firmware.Gcd();
  EFI_STATUS Status = UnderFault(Fault, [&] { return Gcd.Io().Add(Type, Base, Length, 0); });
  return Gcd.Record(Service::AddIoSpace, Base, Length, 0, Status);
}

EFI_STATUS ServeAllocateIoSpace(SimFirmware &Firmware, std::optional<EFI_STATUS> Fault,
                                EFI_GCD_ALLOCATE_TYPE AllocateType, EFI_GCD_IO_TYPE Type,
                                UINTN Alignment, UINT64 Length, EFI_PHYSICAL_ADDRESS *Base,
                                EFI_HANDLE Image, EFI_HANDLE Device) {
  GcdSpaces &Gcd = Firmware.Gcd();
  const uint64_t Asked = Base == nullptr ? 0 : *Base;
  EFI_STATUS Status = UnderFault(Fault, [&] {
    return Gcd.Io().Allocate(AllocateType, Type, Alignment, Length, Base, Image, Device);
  });
  return Gcd.Record(Service::AllocateIoSpace, Asked, Length, Type, Status);
}

EFI_STATUS ServeGetIoSpaceDescriptor(SimFirmware &Firmware, std::optional<EFI_STATUS> Fault,
                                     EFI_PHYSICAL_ADDRESS Base,
                                     EFI_GCD_IO_SPACE_DESCRIPTOR *Descriptor) {
  GcdSpaces &Gcd = Firmware.Gcd();
  EFI_STATUS Status = UnderFault(Fault, [&] {
    GcdEntry Entry;
    EFI_STATUS Found =
        Descriptor == nullptr ? EFI_INVALID_PARAMETER : Gcd.Io().Describe(Base, &Entry);
    if (Found == EFI_SUCCESS) {
      *Descriptor = {Entry.Base, Entry.Length, static_cast<EFI_GCD_IO_TYPE>(Entry.Type),
                     Entry.Image, Entry.Device};
    }
    return Found;
  });
  return Gcd.Record(Service::GetIoSpaceDescriptor, Base, 0, 0, Status);
}

}  // namespace sim
