#include "host/pi/known_protocols.h"

#include "uefi/device_list_protocol.h"
#include "uefi/pcd_protocol.h"
#include "uefi/platform_guids.h"
#include "uefi/status_code.h"

namespace pi {

namespace {

constexpr KnownProtocol kKnownProtocols[] = {
#define KNOWN_PROTOCOL(Name, Kind, Guid) {#Name, ProtocolKind::Kind, Guid},
#include "host/pi/known_protocols.inc"
};

// A name or GUID in two rows would make compiling or decompiling ambiguous.
constexpr bool RowsAreDistinct() {
  for (const KnownProtocol &First : kKnownProtocols) {
    for (const KnownProtocol &Second : kKnownProtocols) {
      if (&First != &Second && (First.Name == Second.Name || GuidEqual(First.Guid, Second.Guid))) {
        return false;
      }
    }
  }
  return true;
}
static_assert(RowsAreDistinct(), "known_protocols.inc repeats a name or a GUID");

}  // namespace

std::span<const KnownProtocol> KnownProtocols() {
  return kKnownProtocols;
}

const KnownProtocol *FindProtocolByName(std::string_view Name) {
  for (const KnownProtocol &Protocol : kKnownProtocols) {
    if (Protocol.Name == Name) {
      return &Protocol;
    }
  }
  return nullptr;
}

const KnownProtocol *FindProtocolByGuid(const EFI_GUID &Guid) {
  for (const KnownProtocol &Protocol : kKnownProtocols) {
    if (GuidEqual(Protocol.Guid, Guid)) {
      return &Protocol;
    }
  }
  return nullptr;
}

}  // namespace pi
