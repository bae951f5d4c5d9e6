// The protocol names that dependency expressions use, with their GUIDs and
// whether each is a DXE architectural protocol (rows in known_protocols.inc).
#pragma once

#include <span>
#include <string_view>

#include "uefi/guid.h"

namespace pi {

enum class ProtocolKind { Architectural, Platform };

struct KnownProtocol {
  std::string_view Name;
  ProtocolKind Kind;
  EFI_GUID Guid;
};

std::span<const KnownProtocol> KnownProtocols();

// Null when the table has no such row.
const KnownProtocol *FindProtocolByName(std::string_view Name);
const KnownProtocol *FindProtocolByGuid(const EFI_GUID &Guid);

}  // namespace pi
