// How the scenario report writes text and numbers, in JSON and in the
// readable form alike.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "host/firmware/gcd_spaces.h"
#include "uefi/device_list_protocol.h"

namespace sim {

// Text as valid UTF-8 whatever it holds: what cannot be converted is shown
// as an escape, never copied: a UTF-16 unit that has no pair as \uD800, a
// byte that is not part of a UTF-8 sequence as \xED.
std::string ReportUtf8(std::u16string_view Text);
std::string ReportUtf8(std::string_view Text);

// A device list entry record in uppercase hex, Separator between bytes. The
// pointer at bytes 8 to 15 is shown as PP per byte unless it is null: its
// value changes from run to run, and no report holds one.
std::string EntryRecordHex(const std::array<uint8_t, sizeof(DeviceListEntry)> &Record,
                           std::string_view Separator = "");

// What a recorded GCD call was given besides its base address, by the
// service's own arguments: none where the service takes no such argument or
// the record does not hold it.
struct GcdCallArguments {
  std::optional<uint64_t> Length;
  std::optional<std::string> Type;  // the GCD type an add or allocation asks for, by name
  std::optional<uint64_t> Capabilities;
  std::optional<uint64_t> Attributes;
  std::optional<std::string> AllocateType;  // an allocation's, by name ("Address", ...)
  std::optional<uint64_t> Alignment;
};

GcdCallArguments GcdCallArgumentsOf(const GcdCallRecord &Call);

// EFI_GCD_ALLOCATE_TYPE by name, without its prefix: "AnySearchBottomUp",
// "Address", ...
std::string GcdAllocateTypeName(uint32_t AllocateType);

// The I/O space's types by name, as GcdMemoryTypeName (scenario.h) for the
// memory space's.
std::string GcdIoTypeName(uint32_t Type);

}  // namespace sim
