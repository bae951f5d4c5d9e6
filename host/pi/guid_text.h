// GUIDs in registry format, 8-4-4-4-12 hexadecimal digits.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "uefi/guid.h"

namespace pi {

// Upper-case, without braces.
std::string GuidText(const EFI_GUID &Guid);

// Exactly 36 characters, with or without surrounding braces; either case.
std::optional<EFI_GUID> ParseGuid(std::string_view Text);

}  // namespace pi
