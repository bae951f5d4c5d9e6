// How the scenario report writes text and numbers, in JSON and in the
// readable form alike.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace sim {

// Text as valid UTF-8 whatever it holds: what cannot be converted is shown
// as an escape, never copied: a UTF-16 unit that has no pair as \uD800, a
// byte that is not part of a UTF-8 sequence as \xED.
std::string ReportUtf8(std::u16string_view Text);
std::string ReportUtf8(std::string_view Text);

// "0x" and two uppercase hex digits per byte of a field of Bytes bytes:
// the report's one hex width rule (0x40, 0x00061008, 0x00000000FEDC2000).
std::string FieldHex(uint64_t Value, size_t Bytes);

template <typename Field>
std::string FieldHex(Field Value) {
  return FieldHex(static_cast<uint64_t>(Value), sizeof(Field));
}

}  // namespace sim
