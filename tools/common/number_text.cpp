/*
 * Turns a command-line word into an unsigned number in one pass over its digits, with the base
 * chosen by the prefix; signs and blanks are refused like other characters that are no digits.
 */
#include "tools/common/number_text.h"

namespace tool {

namespace {

// The digit's value in Base, or Base itself when it is none.
uint64_t DigitValue(char Digit, uint64_t Base) {
  constexpr std::string_view kDigits = "0123456789abcdef";
  const char Lower = Digit >= 'A' && Digit <= 'F' ? static_cast<char>(Digit - 'A' + 'a') : Digit;
  // find gives npos for an unknown character, which is above either base. 'b' gives 11, valid in
  // base 16 but turned into Base in base 10.
  const size_t Value = kDigits.find(Lower);
  return Value < Base ? Value : Base;
}

}  // namespace

Number ParseNumber(std::string_view Text, uint64_t Max) {
  const std::string Quoted = "\"" + std::string(Text) + "\"";
  if (Text.empty()) {
    return {0, "a number is missing"};
  }
  uint64_t Base = 10;
  std::string_view Digits = Text;
  if (Text.starts_with("0x") || Text.starts_with("0X")) {
    Base = 16;
    Digits.remove_prefix(2);
  }
  if (Digits.empty()) {
    return {0, Quoted + " is not a number: hexadecimal digits must follow 0x"};
  }
  uint64_t Value = 0;
  for (char Digit : Digits) {
    const uint64_t Next = DigitValue(Digit, Base);
    if (Next == Base) {
      return {0, Quoted + " is not a number: give decimal digits, or hexadecimal ones after 0x"};
    }
    // Tests the next value against Max without computing it, as it could wrap. With Max 255, 25
    // followed by 5 passes since 250 / 10 is 25; followed by 6 it fails since 249 / 10 is 24.
    if (Next > Max || Value > (Max - Next) / Base) {
      return {0, Quoted + " is too large: at most " + std::to_string(Max)};
    }
    Value = Value * Base + Next;
  }
  return {Value, {}};
}

}  // namespace tool
