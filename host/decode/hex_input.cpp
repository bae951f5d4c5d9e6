#include "host/decode/hex_input.h"

#include "host/pi/value_text.h"

namespace devpath {

namespace {

bool IsSpace(char Character) {
  return Character == ' ' || Character == '\t' || Character == '\n' || Character == '\r';
}

}  // namespace

pi::Expected<std::vector<uint8_t>> ParseHexBytes(std::string_view Text) {
  std::vector<uint8_t> Bytes;
  int High = -1;
  size_t HighAt = 0;
  for (size_t Index = 0; Index < Text.size(); Index++) {
    if (IsSpace(Text[Index])) {
      continue;
    }
    int Digit = pi::HexDigitValue(Text[Index]);
    if (Digit < 0) {
      return pi::Error{Index, "character " + std::to_string(Index + 1) +
                                  " of the hexadecimal text is no hexadecimal digit"};
    }
    if (High < 0) {
      High = Digit;
      HighAt = Index;
    } else {
      Bytes.push_back(static_cast<uint8_t>(High * 16 + Digit));
      High = -1;
    }
  }
  if (High >= 0) {
    return pi::Error{HighAt, "the hexadecimal text has an odd number of digits: character " +
                                 std::to_string(HighAt + 1) + " has no partner"};
  }
  return Bytes;
}

}  // namespace devpath
