// Values written as text and read back: hexadecimal digits, numbers and
// bytes, GUIDs, "decimal or 0x" numbers. The one place host code reads or writes
// such text, so every tool and report spells a value the same way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "host/pi/expected.h"
#include "uefi/guid.h"

namespace pi {

// The value of one hexadecimal digit of either case, or -1 for any other
// character (of any width: UTF-8 bytes, UTF-16 units, code points).
template <typename Character>
constexpr int HexDigitValue(Character Digit) {
  if (Digit >= '0' && Digit <= '9') {
    return static_cast<int>(Digit - '0');
  }
  if (Digit >= 'A' && Digit <= 'F') {
    return static_cast<int>(Digit - 'A') + 10;
  }
  if (Digit >= 'a' && Digit <= 'f') {
    return static_cast<int>(Digit - 'a') + 10;
  }
  return -1;
}

// Uppercase hexadecimal digits of Value, zeros in front up to MinDigits; a
// value that needs more keeps them all. The digits of escapes (\x0A,
// \u2028) and of the other forms below.
std::string HexDigits(uint64_t Value, size_t MinDigits = 1);

// "0x" and the fewest digits: 0x0, 0x1F. Messages and the readable report.
std::string HexNumber(uint64_t Value);

// "0x" and two digits per byte of a field of Bytes bytes: 0x40, 0x00061008,
// 0x00000000FEDC2000 (a value too wide for the field keeps its digits). The
// JSON report's one width rule, and that of attributes and types in messages.
std::string HexField(uint64_t Value, size_t Bytes);

// A value that has a field's width: an integer or an enumeration.
template <typename Type>
concept FieldValue = std::is_integral_v<Type> || std::is_enum_v<Type>;

// The same, the field as wide as Value's type.
template <FieldValue Field>
std::string HexField(Field Value) {
  return HexField(static_cast<uint64_t>(Value), sizeof(Field));
}

// Bytes as hexadecimal text: uppercase, two digits per byte, Separator
// between bytes ("01 23 AB").
std::string HexBytes(std::span<const uint8_t> Bytes, std::string_view Separator = {});

// Where the separators of hexadecimal byte text may stand.
enum class SeparatorPlace {
  BetweenBytes,  // only where a byte ends: "01 02", never "0 1"
  Anywhere,      // also between the two digits of a byte, as pasted dumps break lines
};

// Hex digits of either case, two per byte, any of Separators skipped where
// Place allows one. The error is at a character that is no digit where a
// digit must be, or at the lone digit of a byte the text cuts off.
Expected<std::vector<uint8_t>> ParseHexBytes(std::string_view Text, std::string_view Separators,
                                             SeparatorPlace Place);

// GUIDs in registry form, 8-4-4-4-12 digits: D487DDB4-008B-11D9-AFDC-001083FFCA4D.
// Written uppercase, without braces.
std::string GuidText(const EFI_GUID &Guid);

// Exactly 36 characters, with or without surrounding braces; either case.
std::optional<EFI_GUID> ParseGuid(std::string_view Text);

// A number as people give one (options, scenario files): decimal, or
// hexadecimal after "0x" or "0X". A leading zero is still decimal (010 is
// ten), never octal. No sign, blank or suffix. The error says why the text
// is none (not a number, or above Max) and is at the character where
// reading stopped.
Expected<uint64_t> ParseNumber(std::string_view Text,
                               uint64_t Max = std::numeric_limits<uint64_t>::max());

}  // namespace pi
