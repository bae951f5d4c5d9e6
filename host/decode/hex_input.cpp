#include "host/decode/hex_input.h"

#include <string_view>
#include <utility>

#include "host/pi/value_text.h"

namespace devpath {

namespace {

constexpr std::string_view kBlanks = " \t\n\r";

}  // namespace

Result<std::vector<uint8_t>> ParseHexBytes(std::string_view Text) {
  pi::Expected<std::vector<uint8_t>> Bytes =
      pi::ParseHexBytes(Text, kBlanks, pi::SeparatorPlace::Anywhere);
  if (!Bytes) {
    return DecodeError{static_cast<size_t>(Bytes.Error().Offset), Bytes.Error().Message};
  }
  return std::move(Bytes).Take();
}

}  // namespace devpath
