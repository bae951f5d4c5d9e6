// Conversion of UTF-16 numeric text to unsigned 64-bit values. Blanks, then
// leading zeros are skipped; digits are read up to the first other character;
// overflow gives all ones; no text longer than kMaxNumericTextLength is read.
#pragma once

#include "uefi/base_types.h"

constexpr UINT64 kMaxNumericTextLength = 1000000;
constexpr UINT64 kNumericOverflow = 0xFFFFFFFFFFFFFFFFULL;

// Character classes of numeric text.
constexpr BOOLEAN CharIsBlank(CHAR16 Char) {
  return Char == u' ' || Char == u'\t';
}

constexpr BOOLEAN CharIsDecimalDigit(CHAR16 Char) {
  return Char >= u'0' && Char <= u'9';
}

constexpr BOOLEAN CharIsHexDigit(CHAR16 Char) {
  return CharIsDecimalDigit(Char) || (Char >= u'A' && Char <= u'F') ||
         (Char >= u'a' && Char <= u'f');
}

// Value 0 to 15 of a character already known to be a hexadecimal digit.
UINT8 HexDigitValue(CHAR16 Digit);

// Characters before the terminator, at most Maximum; never reads more than
// Maximum characters. Null text gives 0.
UINT64 BoundedStrLen(CONST CHAR16 *Text, UINT64 Maximum);

// True when the text holds more than kMaxNumericTextLength characters.
BOOLEAN IsOverlongNumericText(CONST CHAR16 *Text);

// Decimal text to number. End (optional) receives the first unconsumed
// character. EFI_INVALID_PARAMETER (nothing written) for null arguments or an
// over-long text; EFI_UNSUPPORTED with all ones on overflow.
EFI_STATUS DecTextToUint(CONST CHAR16 *Text, CONST CHAR16 **End, UINT64 *Value);

// Hexadecimal text (optional 0x/0X prefix) to number; as DecTextToUint.
EFI_STATUS HexTextToUint(CONST CHAR16 *Text, CONST CHAR16 **End, UINT64 *Value);

// HexTextToUint without status or end position. A null or over-long text gives 0.
UINT64 HexTextToUintLenient(CONST CHAR16 *Text);

// True when an "x" or "X" follows the text's spaces and leading zeros: a
// text whose prefix picks its base is then hexadecimal. A tab is not skipped
// here, so it hides the prefix and the decimal reading that follows stops at
// the "x".
inline BOOLEAN TextHasHexPrefix(CONST CHAR16 *Text) {
  while (*Text == u' ') {
    Text++;
  }
  while (*Text == u'0') {
    Text++;
  }
  return (*Text == u'x' || *Text == u'X') ? TRUE : FALSE;
}

// HexTextToUint for a text with a hexadecimal prefix (TextHasHexPrefix),
// else DecTextToUint, without status or end position, in one walk over the
// blanks and zeros. A null or over-long text gives 0, an overflow all ones.
UINT64 PrefixedTextToUintLenient(CONST CHAR16 *Text);

// The base that ReadTextNumber reads in.
enum class NumberBase : UINT8 {
  kDecimal,      // as DecTextToUint
  kHexadecimal,  // as HexTextToUint, with or without 0x
  kByPrefix,     // hexadecimal when TextHasHexPrefix, else decimal
};

// What ReadTextNumber read.
struct TextNumberRead {
  // As the reader of the base gives it: all ones on overflow, 0 for a text
  // that it does not convert.
  UINT64 Value;
  // EFI_SUCCESS; EFI_UNSUPPORTED on overflow; EFI_INVALID_PARAMETER for a
  // null or over-long text, which is not read at all.
  EFI_STATUS Status;
  // Characters from the start of the text to just after its last digit:
  // blanks, leading zeros, a 0x and the digits, all of them after an
  // overflow too. 0 when no digit is read; a 0x that no digit follows is
  // not part of the number.
  UINT64 Length;
};

// One number as DecTextToUint or HexTextToUint reads it, and how far it
// goes, so that a caller can tell a whole number from one with text after it.
TextNumberRead ReadTextNumber(CONST CHAR16 *Text, NumberBase Base);
