#include "host/firmware/gcd_spaces.h"

#include <string>

#include "host/firmware/service_handlers.h"
#include "host/firmware/sim_firmware.h"
#include "host/pi/value_text.h"

namespace sim {

namespace {

constexpr uint64_t kMemoryAddressLimit = 1ULL << 48;  // the simulated processor's space
// Exclusive, so the last port is 0xFFFF.
constexpr uint64_t kIoAddressLimit = 0x10000;
constexpr uint64_t kPageMask = 0xFFF;

// Memory space is handed out, described and mapped in whole 4 KiB pages.
bool WholePages(uint64_t Base, uint64_t Length) {
  // A low bit set in either value survives the OR, so one test covers both: base 0x1000 with
  // length 0x1800 leaves 0x800 and fails.
  return ((Base | Length) & kPageMask) == 0;
}

// Records what the caller did wrong when the service refused it as
// invalid; the status.
EFI_STATUS Checked(SimFirmware &Firmware, Service Called, uint64_t Base, uint64_t Length,
                   EFI_STATUS Status) {
  if (Status == EFI_INVALID_PARAMETER) {
    Firmware.RecordError(RuleOwner::Pi,
                         std::string(ServiceName(Called)) + " of base " + pi::HexNumber(Base) +
                             ", length " + pi::HexNumber(Length) +
                             ": refused as invalid (a zero length, an undefined type or a missing "
                             "argument)");
  }
  return Status;
}

// A memory range that is not whole pages: recorded, EFI_INVALID_PARAMETER.
// The pages are this platform's GCD rule.
EFI_STATUS RefuseParts(SimFirmware &Firmware, Service Called, uint64_t Base, uint64_t Length) {
  Firmware.RecordError(RuleOwner::Platform, std::string(ServiceName(Called)) + " of base " +
                                                pi::HexNumber(Base) + ", length " +
                                                pi::HexNumber(Length) + ": not whole 4 KiB pages");
  return EFI_INVALID_PARAMETER;
}

// The record of an allocation of either space; its status.
EFI_STATUS RecordAllocation(GcdSpaces &Gcd, Service Called, uint64_t Asked, uint64_t Length,
                            uint32_t Type, uint32_t AllocateType, uint64_t Alignment,
                            EFI_STATUS Status) {
  // Base is the address the caller passed in, not the one a search chose. Value keeps its default
  // of 0, since an allocation takes neither capabilities nor attributes.
  return Gcd.Record({.Called = Called,
                     .Base = Asked,
                     .Length = Length,
                     .Type = Type,
                     .AllocateType = AllocateType,
                     .Alignment = Alignment,
                     .Status = Status});
}

}  // namespace

// The type maximums are exclusive bounds: GcdMap refuses a type equal to or above them.
GcdSpaces::GcdSpaces()
    : MemoryMap(kMemoryAddressLimit, EfiGcdMemoryTypeMaximum),
      IoMap(kIoAddressLimit, EfiGcdIoTypeMaximum) {}

// The fault is keyed by the exact address, not by a range, and a second call for the same address
// replaces the status.
void GcdSpaces::FailMemoryAllocationAt(uint64_t Base, EFI_STATUS Status) {
  MemoryAllocationFaults[Base] = Status;
}

// An empty optional means that no fault is set, which keeps that case apart from every status
// value, EFI_SUCCESS included.
std::optional<EFI_STATUS> GcdSpaces::MemoryAllocationFault(uint64_t Base) const {
  auto Found = MemoryAllocationFaults.find(Base);
  if (Found == MemoryAllocationFaults.end()) {
    return std::nullopt;
  }
  return Found->second;
}

EFI_STATUS GcdSpaces::Record(const GcdCallRecord &Call) {
  Log.push_back(Call);
  if (Numbers != nullptr) {
    Log.back().Seq = Numbers->Next();
  }
  return Call.Status;
}

// --- Handlers -----------------------------------------------------------------
// Every call is recorded with its arguments and result, failed or not.

EFI_STATUS ServeAddMemorySpace(SimFirmware &Firmware, std::optional<EFI_STATUS> Fault,
                               EFI_GCD_MEMORY_TYPE Type, EFI_PHYSICAL_ADDRESS Base, UINT64 Length,
                               UINT64 Capabilities) {
  GcdSpaces &Gcd = Firmware.Gcd();
  constexpr Service Called = Service::AddMemorySpace;
  EFI_STATUS Status = UnderFault(Fault, [&] {
    // A zero length skips the page test and goes on to the map, which refuses it, so that Checked
    // reports it as a zero length rather than as a partial page.
    if (Length != 0 && !WholePages(Base, Length)) {
      return RefuseParts(Firmware, Called, Base, Length);
    }
    return Checked(Firmware, Called, Base, Length,
                   Gcd.Memory().Add(Type, Base, Length, Capabilities));
  });
  return Gcd.Record({.Called = Called,
                     .Base = Base,
                     .Length = Length,
                     .Type = Type,
                     .Value = Capabilities,
                     .Status = Status});
}

EFI_STATUS ServeAllocateMemorySpace(SimFirmware &Firmware, std::optional<EFI_STATUS> Fault,
                                    EFI_GCD_ALLOCATE_TYPE AllocateType, EFI_GCD_MEMORY_TYPE Type,
                                    UINTN Alignment, UINT64 Length, EFI_PHYSICAL_ADDRESS *Base,
                                    EFI_HANDLE Image, EFI_HANDLE Device) {
  GcdSpaces &Gcd = Firmware.Gcd();
  // Read before the work is done, because a successful allocation overwrites *Base and the log has
  // to show the request. A missing Base is logged as 0.
  const uint64_t Asked = Base == nullptr ? 0 : *Base;
  // A fault given for the call itself takes precedence over one set by address. The lookup ignores
  // the allocation type, so a bounded search whose limit equals the faulted address is matched
  // too.
  if (!Fault && Base != nullptr) {
    Fault = Gcd.MemoryAllocationFault(*Base);
  }
  constexpr Service Called = Service::AllocateMemorySpace;
  EFI_STATUS Status = UnderFault(Fault, [&] {
    // Only an allocation at a given address has a start to check. In a search *Base is an upper
    // limit or unused, and a limit such as 0xFFFFFFFF would fail the page test although the
    // request is valid, so 0 stands in and the length alone is tested.
    const uint64_t Placed = AllocateType == EfiGcdAllocateAddress ? Asked : 0;
    if (Length != 0 && !WholePages(Placed, Length)) {
      return RefuseParts(Firmware, Called, Asked, Length);
    }
    return Checked(
        Firmware, Called, Asked, Length,
        Gcd.Memory().Allocate(AllocateType, Type, Alignment, Length, Base, Image, Device));
  });
  return RecordAllocation(Gcd, Called, Asked, Length, Type, AllocateType, Alignment, Status);
}

EFI_STATUS ServeGetMemorySpaceDescriptor(SimFirmware &Firmware, std::optional<EFI_STATUS> Fault,
                                         EFI_PHYSICAL_ADDRESS Base,
                                         EFI_GCD_MEMORY_SPACE_DESCRIPTOR *Descriptor) {
  GcdSpaces &Gcd = Firmware.Gcd();
  EFI_STATUS Status = UnderFault(Fault, [&] {
    // Describe fills this local entry, so its own null check cannot see a missing Descriptor; that
    // is tested here first.
    GcdEntry Entry;
    EFI_STATUS Found =
        Descriptor == nullptr ? EFI_INVALID_PARAMETER : Gcd.Memory().Describe(Base, &Entry);
    // On failure the caller's descriptor is left unwritten.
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
  return Gcd.Record(
      {.Called = Service::GetMemorySpaceDescriptor, .Base = Base, .Length = 0, .Status = Status});
}

EFI_STATUS ServeSetMemorySpaceAttributes(SimFirmware &Firmware, std::optional<EFI_STATUS> Fault,
                                         EFI_PHYSICAL_ADDRESS Base, UINT64 Length,
                                         UINT64 Attributes) {
  GcdSpaces &Gcd = Firmware.Gcd();
  constexpr Service Called = Service::SetMemorySpaceAttributes;
  EFI_STATUS Status = UnderFault(Fault, [&] {
    // Tested ahead of the processor's protocol, so a range of partial pages is reported as the
    // caller's error even while attributes cannot be set yet.
    if (Length != 0 && !WholePages(Base, Length)) {
      return RefuseParts(Firmware, Called, Base, Length);
    }
    // The processor sets the attributes, through its architectural protocol.
    if (!Firmware.CpuArchInstalled()) {
      // Returned before the map is consulted, so a zero length gets this status too until the
      // protocol is installed.
      return EFI_NOT_AVAILABLE_YET;
    }
    return Checked(Firmware, Called, Base, Length,
                   Gcd.Memory().SetAttributes(Base, Length, Attributes));
  });
  return Gcd.Record(
      {.Called = Called, .Base = Base, .Length = Length, .Value = Attributes, .Status = Status});
}

EFI_STATUS ServeAddIoSpace(SimFirmware &Firmware, std::optional<EFI_STATUS> Fault,
                           EFI_GCD_IO_TYPE Type, EFI_PHYSICAL_ADDRESS Base, UINT64 Length) {
  GcdSpaces &Gcd = Firmware.Gcd();
  // I/O ranges have no page rule: 8 ports at 0x3F8 are accepted. The capabilities are passed as 0
  // because I/O space has none.
  EFI_STATUS Status = UnderFault(Fault, [&] {
    return Checked(Firmware, Service::AddIoSpace, Base, Length,
                   Gcd.Io().Add(Type, Base, Length, 0));
  });
  return Gcd.Record({.Called = Service::AddIoSpace,
                     .Base = Base,
                     .Length = Length,
                     .Type = Type,
                     .Status = Status});
}

EFI_STATUS ServeAllocateIoSpace(SimFirmware &Firmware, std::optional<EFI_STATUS> Fault,
                                EFI_GCD_ALLOCATE_TYPE AllocateType, EFI_GCD_IO_TYPE Type,
                                UINTN Alignment, UINT64 Length, EFI_PHYSICAL_ADDRESS *Base,
                                EFI_HANDLE Image, EFI_HANDLE Device) {
  GcdSpaces &Gcd = Firmware.Gcd();
  // Saved for the log before a successful allocation replaces it. Faults set by address belong to
  // memory space, so here only the Fault argument applies.
  const uint64_t Asked = Base == nullptr ? 0 : *Base;
  EFI_STATUS Status = UnderFault(Fault, [&] {
    return Checked(Firmware, Service::AllocateIoSpace, Asked, Length,
                   Gcd.Io().Allocate(AllocateType, Type, Alignment, Length, Base, Image, Device));
  });
  return RecordAllocation(Gcd, Service::AllocateIoSpace, Asked, Length, Type, AllocateType,
                          Alignment, Status);
}

EFI_STATUS ServeGetIoSpaceDescriptor(SimFirmware &Firmware, std::optional<EFI_STATUS> Fault,
                                     EFI_PHYSICAL_ADDRESS Base,
                                     EFI_GCD_IO_SPACE_DESCRIPTOR *Descriptor) {
  GcdSpaces &Gcd = Firmware.Gcd();
  EFI_STATUS Status = UnderFault(Fault, [&] {
    GcdEntry Entry;
    EFI_STATUS Found =
        Descriptor == nullptr ? EFI_INVALID_PARAMETER : Gcd.Io().Describe(Base, &Entry);
    // The I/O descriptor has no room for capabilities or attributes, so those fields of the entry
    // are left out.
    if (Found == EFI_SUCCESS) {
      *Descriptor = {Entry.Base, Entry.Length, static_cast<EFI_GCD_IO_TYPE>(Entry.Type),
                     Entry.Image, Entry.Device};
    }
    return Found;
  });
  return Gcd.Record(
      {.Called = Service::GetIoSpaceDescriptor, .Base = Base, .Length = 0, .Status = Status});
}

}  // namespace sim
