// EFI_STATUS values by name, from the one status table (status_codes.inc).
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "uefi/status.h"

namespace sim {

struct StatusRow {
  std::string_view Name;
  EFI_STATUS Value;
};

// Every named status, in row order.
std::span<const StatusRow> StatusRows();

// The name of the status, such as "EFI_NOT_FOUND"; none for a value that no
// row names.
std::optional<std::string_view> KnownStatusName(EFI_STATUS Status);

// The name, or the value as StatusHex writes it when no row names it.
std::string StatusName(EFI_STATUS Status);

// "0x" and all sixteen digits, uppercase.
std::string StatusHex(EFI_STATUS Status);

// The status of exactly that name; "EFI_" may be left out.
std::optional<EFI_STATUS> StatusFromName(std::string_view Name);

}  // namespace sim
