// Node field values written as the converter reads them back: numbers,
// GUIDs, addresses, EISA identifiers and 8-bit strings.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "uefi/guid.h"

namespace devpath {

// 0x1F: read back by every numeric parameter.
std::u16string HexNumber(uint64_t Value);
std::u16string DecimalNumber(uint64_t Value);
// Two uppercase digits per byte, in byte order: the form of hexadecimal
// data parameters.
std::u16string HexDigits(std::span<const uint8_t> Bytes);
// pi::GuidText in UTF-16, from the 16 bytes of an EFI_GUID.
std::u16string GuidText(std::span<const uint8_t> Bytes);
// The 16 bytes that an EFI_GUID is stored as in a node (this host is
// little-endian, as UEFI is), and its registry form.
std::span<const uint8_t, 16> GuidBytes(const EFI_GUID &Guid);
std::u16string GuidText(const EFI_GUID &Guid);
// 192.168.0.1
std::u16string Ipv4Text(std::span<const uint8_t> Bytes);
// Lower-case groups without leading zeros; the longest run of two or more
// zero groups (the first of equal runs) as "::". No dotted tail, which the
// converter does not read.
std::u16string Ipv6Text(std::span<const uint8_t> Bytes);

// Three characters whose low five bits are the identifier's letters (A to Z
// for 1 to 26, "@" for 0, "[" "\" "]" "^" "_" for 27 to 31), then the
// product number in four hexadecimal digits: PNP0A03. An empty text for 0,
// which is what an empty parameter gives. None when bit 15 is set, which no
// text sets.
std::optional<std::u16string> EisaIdText(uint32_t Id);

// Characters whose low 8 bits are the bytes, as the converter stores 8-bit
// strings. Each byte is the character of that code (U+0000 to U+00FF),
// except the three that a parameter cannot hold: 0x00 (the end of the
// text), "," (the end of the parameter) and ")" (the end of the parameter
// list). They are written U+0100, U+012C and U+0129, the first characters
// above them with the same low 8 bits.
std::u16string Narrow8Text(std::span<const uint8_t> Bytes);

// A string value for the fields view: UTF-8 between quotes, with \" for a
// quote and \xNN or \uNNNN for control characters and lone surrogates
// (a backslash stays as it is: file paths are full of them).
std::string QuotedText(std::u16string_view Text);

}  // namespace devpath
