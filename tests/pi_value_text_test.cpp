// Value text of the host base: the one reader of a hexadecimal digit.
#include <gtest/gtest.h>

#include "host/pi/value_text.h"

namespace {

struct DigitCase {
  char32_t Character;
  int Value;
};

// The edges of each digit range and the characters just outside them.
constexpr DigitCase kDigitCases[] = {
    {U'0', 0},
    {U'9', 9},
    {U'A', 10},
    {U'F', 15},
    {U'a', 10},
    {U'f', 15},
    {U'/', -1},
    {U':', -1},
    {U'@', -1},
    {U'G', -1},
    {U'`', -1},
    {U'g', -1},
    {U' ', -1},
    {U'x', -1},
    {0, -1},
    // A fullwidth digit and a character whose low byte is a digit.
    {U'\uFF10', -1},
    {U'\u0130', -1},
};

TEST(ValueTextTest, HexDigitValueReadsBothCasesAndNothingElse) {
  for (const DigitCase &Case : kDigitCases) {
    EXPECT_EQ(pi::HexDigitValue(Case.Character), Case.Value)
        << static_cast<uint32_t>(Case.Character);
    if (Case.Character < 0x80) {
      EXPECT_EQ(pi::HexDigitValue(static_cast<char>(Case.Character)), Case.Value);
      EXPECT_EQ(pi::HexDigitValue(static_cast<char16_t>(Case.Character)), Case.Value);
    }
  }
  // A byte above 0x7F, as a signed char.
  EXPECT_EQ(pi::HexDigitValue('\xC6'), -1);
}

}  // namespace
