// Value text of the host base: the hexadecimal digit reader, the hex
// number writers, hex bytes, GUIDs and "decimal or 0x" numbers.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

struct DigitsCase {
  uint64_t Value;
  size_t MinDigits;
  std::string Text;
};

constexpr uint64_t kAllOnes = UINT64_MAX;

TEST(ValueTextTest, HexDigitsPadToTheMinimumAndKeepLongerValues) {
  const DigitsCase Cases[] = {
      {0, 0, "0"},  // always one digit
      {0, 1, "0"},
      {0, 4, "0000"},
      {0xA, 1, "A"},
      {0xA, 2, "0A"},           // \x0A
      {0x2028, 4, "2028"},      // \u2028, exactly the width
      {0x12345, 4, "12345"},    // wider than the minimum
      {0xABCDEF, 1, "ABCDEF"},  // uppercase
      {kAllOnes, 1, "FFFFFFFFFFFFFFFF"},
      {kAllOnes, 20, "0000FFFFFFFFFFFFFFFF"},
  };
  for (const DigitsCase &Case : Cases) {
    EXPECT_EQ(pi::HexDigits(Case.Value, Case.MinDigits), Case.Text)
        << Case.Value << " in " << Case.MinDigits;
  }
  EXPECT_EQ(pi::HexDigits(0x7), "7");
}

struct NumberTextCase {
  uint64_t Value;
  std::string Text;
};

TEST(ValueTextTest, HexNumberHasTheFewestDigits) {
  const NumberTextCase Cases[] = {
      {0, "0x0"},
      {0xF, "0xF"},
      {0x10, "0x10"},
      {0x1F, "0x1F"},
      {0x100, "0x100"},
      {0xFEDC2000, "0xFEDC2000"},
      {kAllOnes, "0xFFFFFFFFFFFFFFFF"},
  };
  for (const NumberTextCase &Case : Cases) {
    EXPECT_EQ(pi::HexNumber(Case.Value), Case.Text) << Case.Value;
  }
}

struct FieldCase {
  uint64_t Value;
  size_t Bytes;
  std::string Text;
};

TEST(ValueTextTest, HexFieldHasTwoDigitsPerByte) {
  const FieldCase Cases[] = {
      {0, 1, "0x00"},
      {0x5, 1, "0x05"},
      {0x40, 1, "0x40"},
      {0xFF, 1, "0xFF"},
      {0x1FF, 1, "0x1FF"},  // a value wider than its field keeps its digits
      {0x1008, 2, "0x1008"},
      {0x61008, 4, "0x00061008"},
      {0, 8, "0x0000000000000000"},
      {0xFEDC2000, 8, "0x00000000FEDC2000"},
      {kAllOnes, 8, "0xFFFFFFFFFFFFFFFF"},
  };
  for (const FieldCase &Case : Cases) {
    EXPECT_EQ(pi::HexField(Case.Value, Case.Bytes), Case.Text)
        << Case.Value << " in " << Case.Bytes;
  }
}

TEST(ValueTextTest, HexFieldOfATypedValueIsAsWideAsItsType) {
  enum class Tpl : uint16_t { Callback = 8 };
  EXPECT_EQ(pi::HexField(uint8_t{0x7}), "0x07");
  EXPECT_EQ(pi::HexField(uint16_t{0xABC}), "0x0ABC");
  EXPECT_EQ(pi::HexField(Tpl::Callback), "0x0008");
  EXPECT_EQ(pi::HexField(uint32_t{0x61008}), "0x00061008");
  EXPECT_EQ(pi::HexField(uint64_t{1}), "0x0000000000000001");
}

struct GuidCase {
  EFI_GUID Guid;
  std::string Text;
};

// Data1 to Data3 are numbers, written most significant digit first; Data4
// is eight bytes written in order, a dash after the second.
const GuidCase kGuidCases[] = {
    {{0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}}, "00000000-0000-0000-0000-000000000000"},
    {{0xD487DDB4, 0x008B, 0x11D9, {0xAF, 0xDC, 0x00, 0x10, 0x83, 0xFF, 0xCA, 0x4D}},
     "D487DDB4-008B-11D9-AFDC-001083FFCA4D"},
    {{0x01020304, 0x0506, 0x0708, {0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x10}},
     "01020304-0506-0708-090A-0B0C0D0E0F10"},
    {{0xFFFFFFFF, 0xFFFF, 0xFFFF, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
     "FFFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF"},
};

std::string Lower(std::string Text) {
  for (char &Character : Text) {
    if (Character >= 'A' && Character <= 'F') {
      Character = static_cast<char>(Character - 'A' + 'a');
    }
  }
  return Text;
}

TEST(ValueTextTest, GuidTextIsTheRegistryFormAndReadsBack) {
  for (const GuidCase &Case : kGuidCases) {
    EXPECT_EQ(pi::GuidText(Case.Guid), Case.Text);
    for (const std::string &Spelled :
         {Case.Text, Lower(Case.Text), "{" + Case.Text + "}", "{" + Lower(Case.Text) + "}"}) {
      std::optional<EFI_GUID> Read = pi::ParseGuid(Spelled);
      ASSERT_TRUE(Read) << Spelled;
      EXPECT_TRUE(GuidEqual(*Read, Case.Guid)) << Spelled;
      EXPECT_EQ(pi::GuidText(*Read), Case.Text) << Spelled;
    }
  }
}

TEST(ValueTextTest, ParseGuidRefusesAnythingButTheRegistryForm) {
  const char *const Refused[] = {
      "",
      // wrong length: a digit short, a digit over, a field short
      "D487DDB4-008B-11D9-AFDC-001083FFCA4",
      "D487DDB4-008B-11D9-AFDC-001083FFCA4D0",
      "D487DDB-008B-11D9-AFDC-001083FFCA4D",
      // a dash missing (a digit in its place), moved, or another separator
      "D487DDB40008B-11D9-AFDC-001083FFCA4D",
      "D487DDB4-008B-11D9-AFDC0001083FFCA4D",
      "D487DDB-4008B-11D9-AFDC-001083FFCA4D",
      "D487DDB4-008B-11D9+AFDC-001083FFCA4D",
      "D487DDB4008B11D9AFDC001083FFCA4D",
      // braces: only both, around the 36 characters
      "{D487DDB4-008B-11D9-AFDC-001083FFCA4D",
      "D487DDB4-008B-11D9-AFDC-001083FFCA4D}",
      "{{D487DDB4-008B-11D9-AFDC-001083FFCA4D}}",
      "(D487DDB4-008B-11D9-AFDC-001083FFCA4D)",
      "}D487DDB4-008B-11D9-AFDC-001083FFCA4D{",
      "{ D487DDB4-008B-11D9-AFDC-001083FFCA4D}",
      // a character that is no digit, first, last, or a blank
      "G487DDB4-008B-11D9-AFDC-001083FFCA4D",
      "D487DDB4-008B-11D9-AFDC-001083FFCA4g",
      "D487DDB4-008B-11D9-AFDC-001083FF A4D",
      "0xD487DB-008B-11D9-AFDC-001083FFCA4D",
  };
  for (const char *Text : Refused) {
    EXPECT_FALSE(pi::ParseGuid(Text)) << Text;
  }
}

struct ParsedNumberCase {
  std::string Text;
  uint64_t Max;
  uint64_t Value;
};

constexpr uint64_t kNoMax = UINT64_MAX;

TEST(ValueTextTest, ParseNumberReadsDecimalOrHexAfter0x) {
  const ParsedNumberCase Cases[] = {
      {"0", kNoMax, 0},
      {"7", kNoMax, 7},
      {"010", kNoMax, 10},  // decimal, never octal
      {"0x10", kNoMax, 16},
      {"0X1f", kNoMax, 31},
      {"0xaBcD", kNoMax, 0xABCD},
      {"0x0", kNoMax, 0},
      {"0x00000001", kNoMax, 1},
      {"00000000000000000000000001", kNoMax, 1},  // leading zeros never overflow
      {"18446744073709551615", kNoMax, kAllOnes},
      {"0xFFFFFFFFFFFFFFFF", kNoMax, kAllOnes},
      {"255", 255, 255},  // Max itself
      {"0xFF", 255, 255},
      {"0", 0, 0},
      {"4294967295", 0xFFFFFFFF, 0xFFFFFFFF},
  };
  for (const ParsedNumberCase &Case : Cases) {
    const pi::Expected<uint64_t> Read = pi::ParseNumber(Case.Text, Case.Max);
    ASSERT_TRUE(Read) << Case.Text << ": " << Read.Error().Message;
    EXPECT_EQ(*Read, Case.Value) << Case.Text;
  }
}

struct RefusedNumberCase {
  std::string Text;
  uint64_t Max;
  pi::Error Expected;
};

TEST(ValueTextTest, ParseNumberSaysWhyAndWhereATextIsNone) {
  const std::string NotANumber =
      " is not a number: give decimal digits, or hexadecimal ones after 0x";
  const std::string NoHexDigits = " is not a number: hexadecimal digits must follow 0x";
  const RefusedNumberCase Cases[] = {
      {"", kNoMax, {0, "a number is missing"}},
      {"0x", kNoMax, {2, "\"0x\"" + NoHexDigits}},
      {"0X", kNoMax, {2, "\"0X\"" + NoHexDigits}},
      {"12a", kNoMax, {2, "\"12a\"" + NotANumber}},
      {"1f", kNoMax, {1, "\"1f\"" + NotANumber}},  // hex digits need the 0x
      {"0x1g", kNoMax, {3, "\"0x1g\"" + NotANumber}},
      {"0x0x1", kNoMax, {3, "\"0x0x1\"" + NotANumber}},
      {"x10", kNoMax, {0, "\"x10\"" + NotANumber}},
      {"-1", kNoMax, {0, "\"-1\"" + NotANumber}},
      {"+5", kNoMax, {0, "\"+5\"" + NotANumber}},
      {" 1", kNoMax, {0, "\" 1\"" + NotANumber}},
      {"1 ", kNoMax, {1, "\"1 \"" + NotANumber}},
      {"10k", kNoMax, {2, "\"10k\"" + NotANumber}},
      // 2^64: the twentieth digit does not fit; 17 hex digits: the last.
      {"18446744073709551616",
       kNoMax,
       {19, "\"18446744073709551616\" is too large: at most 18446744073709551615"}},
      {"0x10000000000000000",
       kNoMax,
       {18, "\"0x10000000000000000\" is too large: at most 18446744073709551615"}},
      // Above Max: at the digit that takes the value past it.
      {"256", 255, {2, "\"256\" is too large: at most 255"}},
      {"0x100", 255, {4, "\"0x100\" is too large: at most 255"}},
      {"1000", 255, {3, "\"1000\" is too large: at most 255"}},
      {"1", 0, {0, "\"1\" is too large: at most 0"}},
      {"4294967296", 0xFFFFFFFF, {9, "\"4294967296\" is too large: at most 4294967295"}},
  };
  for (const RefusedNumberCase &Case : Cases) {
    const pi::Expected<uint64_t> Read = pi::ParseNumber(Case.Text, Case.Max);
    ASSERT_FALSE(Read) << Case.Text << " read as " << *Read;
    EXPECT_EQ(Read.Error(), Case.Expected) << Case.Text;
  }
}

TEST(ValueTextTest, HexBytesWritesTwoUppercaseDigitsPerByte) {
  EXPECT_EQ(pi::HexBytes({}), "");
  EXPECT_EQ(pi::HexBytes({}, " "), "");
  EXPECT_EQ(pi::HexBytes(std::vector<uint8_t>{0x0A}, " "), "0A");
  EXPECT_EQ(pi::HexBytes(std::vector<uint8_t>{0x01, 0x23, 0xAB}), "0123AB");
  EXPECT_EQ(pi::HexBytes(std::vector<uint8_t>{0x9F, 0xE0, 0x5C, 0x00, 0xFF}), "9FE05C00FF");
  EXPECT_EQ(pi::HexBytes(std::vector<uint8_t>{0x01, 0x23, 0xAB}, " "), "01 23 AB");
  EXPECT_EQ(pi::HexBytes(std::vector<uint8_t>{0x00, 0xFF}, ", "), "00, FF");
}

using pi::SeparatorPlace;

struct HexBytesCase {
  std::string_view Text;
  std::string_view Separators;
  SeparatorPlace Place;
  std::vector<uint8_t> Bytes;
};

constexpr std::string_view kBlanks = " \t\n\r";

TEST(ValueTextTest, ParseHexBytesSkipsSeparatorsWhereThePlaceAllows) {
  const HexBytesCase Cases[] = {
      {"", "", SeparatorPlace::BetweenBytes, {}},
      {"", kBlanks, SeparatorPlace::Anywhere, {}},
      {"0123456789ABCDEF",
       "",
       SeparatorPlace::BetweenBytes,
       {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF}},
      {"abcdef", "", SeparatorPlace::BetweenBytes, {0xAB, 0xCD, 0xEF}},
      {"01 02,03", " ,", SeparatorPlace::BetweenBytes, {0x01, 0x02, 0x03}},
      {" 01  02 ", " ", SeparatorPlace::BetweenBytes, {0x01, 0x02}},
      {"01 02", " ", SeparatorPlace::Anywhere, {0x01, 0x02}},
      // Anywhere: also between the digits of a byte.
      {"0 1", " ", SeparatorPlace::Anywhere, {0x01}},
      {"0\n1\t0 2\r\n", kBlanks, SeparatorPlace::Anywhere, {0x01, 0x02}},
      {"7f\nff 04\n00", kBlanks, SeparatorPlace::Anywhere, {0x7F, 0xFF, 0x04, 0x00}},
  };
  for (const HexBytesCase &Case : Cases) {
    const pi::Expected<std::vector<uint8_t>> Read =
        pi::ParseHexBytes(Case.Text, Case.Separators, Case.Place);
    ASSERT_TRUE(Read) << Case.Text << ": " << Read.Error().Message;
    EXPECT_EQ(*Read, Case.Bytes) << Case.Text;
  }
}

struct RefusedHexBytesCase {
  std::string_view Text;
  std::string_view Separators;
  SeparatorPlace Place;
  pi::Error Expected;
};

std::string NoDigit(size_t Character) {
  return "character " + std::to_string(Character) +
         " of the hexadecimal text is no hexadecimal digit";
}

std::string NoPartner(size_t Character) {
  return "the hexadecimal text has an odd number of digits: character " +
         std::to_string(Character) + " has no partner";
}

TEST(ValueTextTest, ParseHexBytesNamesTheCharacterItStopsAt) {
  const RefusedHexBytesCase Cases[] = {
      // Offsets from 0, characters in the message from 1.
      {"0g", "", SeparatorPlace::BetweenBytes, {1, NoDigit(2)}},
      {"0x12", "", SeparatorPlace::BetweenBytes, {1, NoDigit(2)}},
      {"-1", "", SeparatorPlace::Anywhere, {0, NoDigit(1)}},
      {"01 0g", kBlanks, SeparatorPlace::Anywhere, {4, NoDigit(5)}},
      {"\xC3\xA9", "", SeparatorPlace::BetweenBytes, {0, NoDigit(1)}},
      // A separator inside a byte, or one that is not in the set.
      {"0 1", " ", SeparatorPlace::BetweenBytes, {1, NoDigit(2)}},
      {"AB C ", " ", SeparatorPlace::BetweenBytes, {4, NoDigit(5)}},
      {"01,02", " ", SeparatorPlace::BetweenBytes, {2, NoDigit(3)}},
      {"01\t02", " ", SeparatorPlace::Anywhere, {2, NoDigit(3)}},
      // An odd digit count: the error is at the digit left alone.
      {"012", "", SeparatorPlace::BetweenBytes, {2, NoPartner(3)}},
      {"012", "", SeparatorPlace::Anywhere, {2, NoPartner(3)}},
      {"01 0", " ", SeparatorPlace::BetweenBytes, {3, NoPartner(4)}},
      {"0 1 2 ", " ", SeparatorPlace::Anywhere, {4, NoPartner(5)}},
      {"A", "", SeparatorPlace::BetweenBytes, {0, NoPartner(1)}},
  };
  for (const RefusedHexBytesCase &Case : Cases) {
    const pi::Expected<std::vector<uint8_t>> Read =
        pi::ParseHexBytes(Case.Text, Case.Separators, Case.Place);
    ASSERT_FALSE(Read) << Case.Text;
    EXPECT_EQ(Read.Error(), Case.Expected) << Case.Text;
  }
}

TEST(ValueTextTest, HexBytesReadBackUnderEitherPlace) {
  const std::vector<uint8_t> Bytes = {0x00, 0x7F, 0x80, 0xFF, 0x5A};
  for (SeparatorPlace Place : {SeparatorPlace::BetweenBytes, SeparatorPlace::Anywhere}) {
    for (std::string_view Separator : {"", " ", ", "}) {
      const pi::Expected<std::vector<uint8_t>> Read =
          pi::ParseHexBytes(pi::HexBytes(Bytes, Separator), ", ", Place);
      ASSERT_TRUE(Read) << Separator;
      EXPECT_EQ(*Read, Bytes) << Separator;
    }
  }
}

}  // namespace
