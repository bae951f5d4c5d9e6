#include "host/decode/hex_input.h"

#include <string_view>
#include <utility>

#include "host/pi/value_text.h"

namespace devpath {

namespace {

constexpr std::string_view kBlanks = " \t\n\r";

}  // namespace

pi::Expected<std::vector<uint8_t>> ParseHexBytes(std::string_view Text) {
  return pi::ParseHexBytes(Text, kBlanks, pi::SeparatorPlace::Anywhere);
}

}  // namespace devpath
