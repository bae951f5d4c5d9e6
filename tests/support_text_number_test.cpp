#include <gtest/gtest.h>

#include <string>

#include "pool_fixture.h"
#include "support/text.h"
#include "support/text_number.h"
#include "test_text.h"
#include "uefi/status.h"

namespace {

enum class Base { Decimal, Hexadecimal };

struct ConversionCase {
  Base Kind;
  std::u16string Text;
  EFI_STATUS Status;
  UINT64 Value;
  // Skipped blanks and an 0x prefix count too: "  0x1F" ends at 6.
  size_t EndOffset;  // characters from the start of the text
};

// Both converters take the same arguments, so one loop can run either base.
EFI_STATUS Convert(Base Kind, const CHAR16 *Text, const CHAR16 **End, UINT64 *Value) {
  return Kind == Base::Decimal ? DecTextToUint(Text, End, Value) : HexTextToUint(Text, End, Value);
}

// Must stay ahead of the table, which builds rows from these strings at start-up; within one
// source file such objects are initialised in order of definition.
const std::u16string kThirtyZeros(30, u'0');
// Sixteen F digits set all 64 bits, the largest value that still converts.
const std::u16string kSixteenF(16, u'F');

// On overflow the end stays on the digit that no longer fits: the first 19 digits of
// 18446744073709551616 fit, the final 6 goes one past the maximum, so the offset is 19. The
// largest value gives the same number with success, so only the status tells the two apart. Text
// without digits succeeds with value 0. In hexadecimal an x needs a zero before it: "00x1F" gives
// 31, while " x1F" ends at offset 0, before the blank.
const ConversionCase kConversionCases[] = {
    // Decimal.
    {Base::Decimal, u"0", EFI_SUCCESS, 0, 1},
    {Base::Decimal, u"42", EFI_SUCCESS, 42, 2},
    {Base::Decimal, u"\t 42abc", EFI_SUCCESS, 42, 4},
    {Base::Decimal, u"", EFI_SUCCESS, 0, 0},
    {Base::Decimal, u"  ", EFI_SUCCESS, 0, 2},
    {Base::Decimal, u" 00 7", EFI_SUCCESS, 0, 3},
    {Base::Decimal, u"-5", EFI_SUCCESS, 0, 0},
    {Base::Decimal, u"12g", EFI_SUCCESS, 12, 2},
    {Base::Decimal, u"0x1F", EFI_SUCCESS, 0, 1},
    {Base::Decimal, kThirtyZeros + u"1", EFI_SUCCESS, 1, 31},
    {Base::Decimal, u"18446744073709551615", EFI_SUCCESS, kNumericOverflow, 20},
    {Base::Decimal, u"18446744073709551616", EFI_UNSUPPORTED, kNumericOverflow, 19},
    {Base::Decimal, u"99999999999999999999", EFI_UNSUPPORTED, kNumericOverflow, 19},
    {Base::Decimal, u"184467440737095516150", EFI_UNSUPPORTED, kNumericOverflow, 20},
    // Hexadecimal, with the x rule.
    {Base::Hexadecimal, u"0x1F", EFI_SUCCESS, 31, 4},
    {Base::Hexadecimal, u"0X1f", EFI_SUCCESS, 31, 4},
    {Base::Hexadecimal, u"  0x1F", EFI_SUCCESS, 31, 6},
    {Base::Hexadecimal, u"00x1F", EFI_SUCCESS, 31, 5},
    {Base::Hexadecimal, u"1F", EFI_SUCCESS, 31, 2},
    {Base::Hexadecimal, u"x1F", EFI_SUCCESS, 0, 0},
    {Base::Hexadecimal, u" x1F", EFI_SUCCESS, 0, 0},
    {Base::Hexadecimal, u"0x", EFI_SUCCESS, 0, 2},
    {Base::Hexadecimal, u"0xg", EFI_SUCCESS, 0, 2},
    {Base::Hexadecimal, u"12g", EFI_SUCCESS, 0x12, 2},
    {Base::Hexadecimal, u"-5", EFI_SUCCESS, 0, 0},
    {Base::Hexadecimal, u"0 5", EFI_SUCCESS, 0, 1},
    {Base::Hexadecimal, u"aBcDeF", EFI_SUCCESS, 0xABCDEF, 6},
    {Base::Hexadecimal, kThirtyZeros + u"1", EFI_SUCCESS, 1, 31},
    {Base::Hexadecimal, kSixteenF, EFI_SUCCESS, kNumericOverflow, 16},
    {Base::Hexadecimal, u"0x" + kSixteenF + u"/", EFI_SUCCESS, kNumericOverflow, 18},
    {Base::Hexadecimal, u"10000000000000000", EFI_UNSUPPORTED, kNumericOverflow, 16},
    {Base::Hexadecimal, u"0x" + kSixteenF + u"F", EFI_UNSUPPORTED, kNumericOverflow, 18},
};

using TextNumberTest = PoolTest;

TEST_F(TextNumberTest, ConvertsWithValueStatusAndEnd) {
  for (const ConversionCase &C : kConversionCases) {
    SCOPED_TRACE(testing::Message()
                 << (C.Kind == Base::Decimal ? "dec " : "hex ") << "'" << Narrow(C.Text) << "'");
    const CHAR16 *End = nullptr;
    // A nonzero start value shows that a result of 0 was really written.
    UINT64 Value = 0x5A5A;
    EXPECT_EQ(Convert(C.Kind, C.Text.c_str(), &End, &Value), C.Status);
    EXPECT_EQ(Value, C.Value);
    EXPECT_EQ(End - C.Text.c_str(), static_cast<ptrdiff_t>(C.EndOffset));
    // The end position is optional.
    UINT64 Again = 0;
    EXPECT_EQ(Convert(C.Kind, C.Text.c_str(), nullptr, &Again), C.Status);
    EXPECT_EQ(Again, C.Value);
  }
}

TEST_F(TextNumberTest, LenientHexMatchesValues) {
  // Overflowing rows stay in: with no status to return, the lenient form still gives
  // kNumericOverflow for them.
  for (const ConversionCase &C : kConversionCases) {
    if (C.Kind == Base::Hexadecimal) {
      EXPECT_EQ(HexTextToUintLenient(C.Text.c_str()), C.Value) << Narrow(C.Text);
    }
  }
}

TEST_F(TextNumberTest, NullArgumentsWriteNothing) {
  // Recognisable start values expose a write through End or Value, also where the text is valid
  // and only the Value pointer is null.
  const CHAR16 *Sentinel = u"sentinel";
  for (Base Kind : {Base::Decimal, Base::Hexadecimal}) {
    const CHAR16 *End = Sentinel;
    UINT64 Value = 77;
    EXPECT_EQ(Convert(Kind, nullptr, &End, &Value), EFI_INVALID_PARAMETER);
    EXPECT_EQ(End, Sentinel);
    EXPECT_EQ(Value, 77u);
    EXPECT_EQ(Convert(Kind, u"12", &End, nullptr), EFI_INVALID_PARAMETER);
    EXPECT_EQ(End, Sentinel);
  }
  EXPECT_EQ(HexTextToUintLenient(nullptr), 0u);
}

struct ReadCase {
  NumberBase Kind;
  std::u16string Text;
  EFI_STATUS Status;
  UINT64 Value;
  // Characters of the number, from the start of the text.
  UINT64 Length;
};

const std::u16string kLimitDigits = std::u16string(kMaxNumericTextLength - 1, u'0') + u"7";

// Worked out from the readers' rules: blanks, then zeros, then digits up to
// the first other character; a 0x only right after a zero; all ones and
// every digit read on overflow; nothing over kMaxNumericTextLength.
const ReadCase kReadCases[] = {
    // Truncated: the number ends at the first character that is no digit.
    {NumberBase::kDecimal, u"42", EFI_SUCCESS, 42, 2},
    {NumberBase::kDecimal, u"\t 42abc", EFI_SUCCESS, 42, 4},
    {NumberBase::kDecimal, u"12g", EFI_SUCCESS, 12, 2},
    {NumberBase::kDecimal, u" 00 7", EFI_SUCCESS, 0, 3},
    {NumberBase::kDecimal, u"0x1F", EFI_SUCCESS, 0, 1},
    {NumberBase::kHexadecimal, u"12g", EFI_SUCCESS, 0x12, 2},
    {NumberBase::kHexadecimal, u"0 5", EFI_SUCCESS, 0, 1},
    // No digit at all.
    {NumberBase::kDecimal, u"", EFI_SUCCESS, 0, 0},
    {NumberBase::kDecimal, u"  ", EFI_SUCCESS, 0, 0},
    {NumberBase::kDecimal, u"-5", EFI_SUCCESS, 0, 0},
    {NumberBase::kHexadecimal, u"\t", EFI_SUCCESS, 0, 0},
    // Prefix: a 0x that no digit follows leaves its zeros.
    {NumberBase::kHexadecimal, u"0x1F", EFI_SUCCESS, 31, 4},
    {NumberBase::kHexadecimal, u"  0X1f,", EFI_SUCCESS, 31, 6},
    {NumberBase::kHexadecimal, u"00x1F", EFI_SUCCESS, 31, 5},
    {NumberBase::kHexadecimal, u"1F", EFI_SUCCESS, 31, 2},
    {NumberBase::kHexadecimal, u"x1F", EFI_SUCCESS, 0, 0},
    {NumberBase::kHexadecimal, u" x1F", EFI_SUCCESS, 0, 0},
    {NumberBase::kHexadecimal, u"0x", EFI_SUCCESS, 0, 1},
    {NumberBase::kHexadecimal, u" 00xg", EFI_SUCCESS, 0, 3},
    // The prefix picks the base: after spaces only, so a tab hides it.
    {NumberBase::kByPrefix, u"  0x1F", EFI_SUCCESS, 31, 6},
    {NumberBase::kByPrefix, u"010", EFI_SUCCESS, 10, 3},
    {NumberBase::kByPrefix, u"1F", EFI_SUCCESS, 1, 1},
    {NumberBase::kByPrefix, u"\t0x10", EFI_SUCCESS, 0, 2},
    {NumberBase::kByPrefix, u" \t0x10", EFI_SUCCESS, 0, 3},
    {NumberBase::kByPrefix, u"0X", EFI_SUCCESS, 0, 1},
    {NumberBase::kByPrefix, u"x5", EFI_SUCCESS, 0, 0},
    // Overflow: all ones, and the number goes on to its last digit.
    {NumberBase::kDecimal, u"18446744073709551615", EFI_SUCCESS, kNumericOverflow, 20},
    {NumberBase::kDecimal, u"18446744073709551616", EFI_UNSUPPORTED, kNumericOverflow, 20},
    {NumberBase::kDecimal, u"99999999999999999999z", EFI_UNSUPPORTED, kNumericOverflow, 20},
    {NumberBase::kDecimal, u"184467440737095516150 ", EFI_UNSUPPORTED, kNumericOverflow, 21},
    {NumberBase::kHexadecimal, u"10000000000000000", EFI_UNSUPPORTED, kNumericOverflow, 17},
    {NumberBase::kHexadecimal, u"0x" + kSixteenF + u"F/", EFI_UNSUPPORTED, kNumericOverflow, 19},
    {NumberBase::kByPrefix, u" 0x" + kSixteenF + u"0", EFI_UNSUPPORTED, kNumericOverflow, 20},
    // Over-long: a text of the limit is read, one character more is not.
    {NumberBase::kDecimal, kLimitDigits, EFI_SUCCESS, 7, kMaxNumericTextLength},
    {NumberBase::kHexadecimal, kLimitDigits, EFI_SUCCESS, 7, kMaxNumericTextLength},
    {NumberBase::kDecimal, u"0" + kLimitDigits, EFI_INVALID_PARAMETER, 0, 0},
    {NumberBase::kHexadecimal, u" " + kLimitDigits, EFI_INVALID_PARAMETER, 0, 0},
    {NumberBase::kByPrefix, kLimitDigits + u" ", EFI_INVALID_PARAMETER, 0, 0},
};

const char *BaseName(NumberBase Kind) {
  switch (Kind) {
    case NumberBase::kDecimal:
      return "dec ";
    case NumberBase::kHexadecimal:
      return "hex ";
    case NumberBase::kByPrefix:
      return "prefix ";
  }
  return "";
}

TEST_F(TextNumberTest, ReadsValueStatusAndLength) {
  for (const ReadCase &C : kReadCases) {
    SCOPED_TRACE(testing::Message()
                 << BaseName(C.Kind) << "'" << Narrow(C.Text.substr(0, 40)) << "'");
    TextNumberRead Read = ReadTextNumber(C.Text.c_str(), C.Kind);
    EXPECT_EQ(Read.Status, C.Status);
    EXPECT_EQ(Read.Value, C.Value);
    EXPECT_EQ(Read.Length, C.Length);
  }
  TextNumberRead Null = ReadTextNumber(nullptr, NumberBase::kDecimal);
  EXPECT_EQ(Null.Status, EFI_INVALID_PARAMETER);
  EXPECT_EQ(Null.Value, 0u);
  EXPECT_EQ(Null.Length, 0u);
}

// The readers of a fixed base give the same status and value; an over-long
// text, which they refuse without a value, reads as 0.
TEST_F(TextNumberTest, ReadAgreesWithTheReadersOfItsBase) {
  for (const ReadCase &C : kReadCases) {
    if (C.Kind == NumberBase::kByPrefix) {
      continue;
    }
    SCOPED_TRACE(testing::Message()
                 << BaseName(C.Kind) << "'" << Narrow(C.Text.substr(0, 40)) << "'");
    UINT64 Value = 0;
    EXPECT_EQ(Convert(C.Kind == NumberBase::kDecimal ? Base::Decimal : Base::Hexadecimal,
                      C.Text.c_str(), nullptr, &Value),
              C.Status);
    EXPECT_EQ(Value, C.Value);
  }
}

TEST_F(TextNumberTest, BoundedStrLenStopsAtMaximum) {
  EXPECT_EQ(BoundedStrLen(u"abc", 2), 2u);
  EXPECT_EQ(BoundedStrLen(u"abc", 3), 3u);
  EXPECT_EQ(BoundedStrLen(u"abc", 10), 3u);
  EXPECT_EQ(BoundedStrLen(u"abc", 0), 0u);
  EXPECT_EQ(BoundedStrLen(u"", 10), 0u);
  EXPECT_EQ(BoundedStrLen(nullptr, 10), 0u);
  // No terminator follows, so the count has to stop at 2 without reading a third character.
  const CHAR16 Unterminated[2] = {u'a', u'b'};
  EXPECT_EQ(BoundedStrLen(Unterminated, 2), 2u);
}

TEST_F(TextNumberTest, HexDigitValues) {
  const std::u16string Digits = u"0123456789abcdefABCDEF";
  // The last six entries repeat 10 to 15 for the uppercase letters.
  const UINT8 Values[] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10,
                          11, 12, 13, 14, 15, 10, 11, 12, 13, 14, 15};
  for (size_t Index = 0; Index < Digits.size(); Index++) {
    EXPECT_EQ(HexDigitValue(Digits[Index]), Values[Index]) << static_cast<char>(Digits[Index]);
  }
}

// Board names and keywords are compared exactly: no case folding, no trimming.
TEST_F(TextNumberTest, TextLengthAndEquality) {
  EXPECT_EQ(TextLength(u"Quenlar"), 7u);
  EXPECT_EQ(TextLength(u""), 0u);
  EXPECT_EQ(TextLength(nullptr), 0u);
  EXPECT_TRUE(TextEqual(u"Quenlar", u"Quenlar"));
  EXPECT_TRUE(TextEqual(u"", u""));
  // Null equals only null: its length is 0 like that of empty text, yet the two compare unequal in
  // either order.
  EXPECT_TRUE(TextEqual(nullptr, nullptr));
  EXPECT_FALSE(TextEqual(u"Quenlar", u"quenlar"));
  EXPECT_FALSE(TextEqual(u"Quenlar", u"Quenlar "));
  // A shared beginning is not enough, whichever side is the longer one.
  EXPECT_FALSE(TextEqual(u"Quenla", u"Quenlar"));
  EXPECT_FALSE(TextEqual(u"Quenlar", u"Quenla"));
  EXPECT_FALSE(TextEqual(u"", u"Quenlar"));
  EXPECT_FALSE(TextEqual(nullptr, u""));
  EXPECT_FALSE(TextEqual(u"", nullptr));
}

}  // namespace
