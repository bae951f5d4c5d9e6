#include "host/pi/value_text.h"

namespace pi {

std::string HexDigits(uint64_t Value, size_t MinDigits) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string Digits;
  do {
    Digits.insert(Digits.begin(), kDigits[Value & 0xF]);
    Value >>= 4;
  } while (Value != 0);
  if (Digits.size() < MinDigits) {
    Digits.insert(0, MinDigits - Digits.size(), '0');
  }
  return Digits;
}

std::string HexNumber(uint64_t Value) {
  return "0x" + HexDigits(Value);
}

std::string HexField(uint64_t Value, size_t Bytes) {
  return "0x" + HexDigits(Value, 2 * Bytes);
}

}  // namespace pi
