#include "host/firmware/arch_protocols.h"

#include <array>

#include "host/pi/known_protocols.h"
#include "uefi/device_list_protocol.h"
#include "uefi/pcd_protocol.h"
#include "uefi/platform_guids.h"
#include "uefi/status_code.h"

namespace sim {

namespace {

constexpr pi::KnownProtocol kKnownProtocols[] = {
#define KNOWN_PROTOCOL(Name, Kind, Guid) {#Name, pi::ProtocolKind::Kind, Guid},
#include "host/pi/known_protocols.inc"
};

constexpr std::string_view kRestsOn[] = {
#define SERVICE(Name, Table, Failure, RestsOn, Tpl) #RestsOn,
#include "host/firmware/services.inc"
};

constexpr const pi::KnownProtocol *Known(std::string_view Name) {
  for (const pi::KnownProtocol &Protocol : kKnownProtocols) {
    if (Protocol.Name == Name) {
      return &Protocol;
    }
  }
  return nullptr;
}

constexpr bool RestsOnArchitecturalProtocols() {
  for (std::string_view Name : kRestsOn) {
    const pi::KnownProtocol *Protocol = Known(Name);
    if (Name != "None" &&
        (Protocol == nullptr || Protocol->Kind != pi::ProtocolKind::Architectural)) {
      return false;
    }
  }
  return true;
}
static_assert(RestsOnArchitecturalProtocols(),
              "services.inc: RestsOn is None or an architectural protocol of known_protocols.inc");

// Whether the row at Index is the first to name its protocol.
constexpr bool FirstToName(size_t Index) {
  if (kRestsOn[Index] == "None") {
    return false;
  }
  for (size_t Earlier = 0; Earlier < Index; Earlier++) {
    if (kRestsOn[Earlier] == kRestsOn[Index]) {
      return false;
    }
  }
  return true;
}

// An array needs its size before it is filled, so the rows are counted first, with the same test
// that fills kServed.
constexpr size_t CountServed() {
  size_t Count = 0;
  for (size_t Index = 0; Index < std::size(kRestsOn); Index++) {
    Count += FirstToName(Index) ? 1 : 0;
  }
  return Count;
}

constexpr std::array<ServedArchProtocol, CountServed()> kServed = [] {
  std::array<ServedArchProtocol, CountServed()> Served{};
  size_t Next = 0;
  for (size_t Index = 0; Index < std::size(kRestsOn); Index++) {
    if (FirstToName(Index)) {
      // Rows are taken in table order, which fixes the order callers see. Next ends at
      // CountServed(), so no element stays empty.
      Served[Next++] = {kRestsOn[Index], Known(kRestsOn[Index])->Guid};
    }
  }
  return Served;
}();

// With the Microsoft x64 convention the caller owns the argument area, so
// one argument-less function serves every member's signature.
EFI_STATUS EFIAPI UnsupportedMember() {
  return EFI_UNSUPPORTED;
}

}  // namespace

std::span<const ServedArchProtocol> ServedArchProtocols() {
  // The table has static storage, so the span stays valid for the whole run.
  return kServed;
}

// No member is left null, so a driver that calls one gets a status and not a jump to address 0. An
// alignment of 1 asks nothing of DMA buffers.
CpuArchInterface::CpuArchInterface()
    : FlushDataCache(&UnsupportedMember),
      EnableInterrupt(&UnsupportedMember),
      DisableInterrupt(&UnsupportedMember),
      GetInterruptState(&UnsupportedMember),
      Init(&UnsupportedMember),
      RegisterInterruptHandler(&UnsupportedMember),
      GetTimerValue(&UnsupportedMember),
      SetMemoryAttributes(&UnsupportedMember),
      NumberOfTimers(0),
      DmaBufferAlignment(1) {}

}  // namespace sim
