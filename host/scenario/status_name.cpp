#include "host/scenario/status_name.h"

#include <array>

#include "host/pi/value_text.h"

namespace sim {

namespace {

constexpr std::array kStatusRows = {
#define STATUS_CODE(Name, Value) StatusRow{#Name, Name},
#include "uefi/status_codes.inc"
};

}  // namespace

std::span<const StatusRow> StatusRows() {
  return kStatusRows;
}

std::optional<std::string_view> KnownStatusName(EFI_STATUS Status) {
  for (const StatusRow &Row : kStatusRows) {
    if (Row.Value == Status) {
      return Row.Name;
    }
  }
  return std::nullopt;
}

std::string StatusHex(EFI_STATUS Status) {
  return pi::HexField(Status);
}

std::string StatusName(EFI_STATUS Status) {
  std::optional<std::string_view> Name = KnownStatusName(Status);
  return Name ? std::string(*Name) : StatusHex(Status);
}

// "NOT_FOUND" and "EFI_NOT_FOUND" find the same row. Row names need at least the prefix's four
// characters, since substr throws when asked to start past the end.
std::optional<EFI_STATUS> StatusFromName(std::string_view Name) {
  constexpr std::string_view kPrefix = "EFI_";
  for (const StatusRow &Row : kStatusRows) {
    if (Name == Row.Name ||
        (!Name.starts_with(kPrefix) && Name == Row.Name.substr(kPrefix.size()))) {
      return Row.Value;
    }
  }
  return std::nullopt;
}

}  // namespace sim
