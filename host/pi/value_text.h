// Values written as text and read back: hexadecimal digits and numbers,
// GUIDs, "decimal or 0x" numbers. The one place host code reads or writes
// such text, so every tool and report spells a value the same way.
#pragma once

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

}  // namespace pi
