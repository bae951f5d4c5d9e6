#include "support/text_number.h"

#include "support/digit_reading.h"
#include "uefi/status.h"

namespace {

// Blanks are skipped only before the zeros, so "0 12" reads as 0 and stops at the blank.
CONST CHAR16 *SkipBlanksAndZeros(CONST CHAR16 *Current) {
  while (CharIsBlank(*Current)) {
    Current++;
  }
  while (*Current == u'0') {
    Current++;
  }
  return Current;
}

// The value of a digit of Base; Base or more for any other character. A
// decimal digit is one range, so its test needs no folding of letters.
template <UINT64 Base>
inline UINT64 DigitOf(CHAR16 Character) {
  if constexpr (Base == 10) {
    return static_cast<UINT16>(Character - u'0');
  } else {
    return DigitOrSixteen(Character);
  }
}

// Reads digits of Base from Current, checking each step past the first
// kDigitsThatFit for overflow; the base is a constant, so each step
// multiplies by a shift or a constant. On overflow the value is all ones and
// End points at the digit that overflowed.
template <UINT64 Base>
EFI_STATUS AccumulateDigits(CONST CHAR16 *Current, CONST CHAR16 **End, UINT64 *Value) {
  // Any 16 hexadecimal or 19 decimal digits fit 64 bits, so the first ones
  // read need no overflow test.
  constexpr UINT64 kDigitsThatFit = Base == 16 ? 16 : 19;
  UINT64 Accumulated = 0;
  for (UINT64 Count = 0;; Current++, Count++) {
    UINT64 Digit = DigitOf<Base>(*Current);
    if (Digit >= Base) {
      break;
    }
    if (Count < kDigitsThatFit) {
      Accumulated = Accumulated * Base + Digit;
      continue;
    }
    if (__builtin_mul_overflow(Accumulated, Base, &Accumulated) ||
        __builtin_add_overflow(Accumulated, Digit, &Accumulated)) {
      *Value = kNumericOverflow;
      if (End != nullptr) {
        *End = Current;
      }
      return EFI_UNSUPPORTED;
    }
  }
  *Value = Accumulated;
  if (End != nullptr) {
    *End = Current;
  }
  return EFI_SUCCESS;
}

}  // namespace

UINT8 HexDigitValue(CHAR16 Digit) {
  if (Digit >= u'0' && Digit <= u'9') {
    return static_cast<UINT8>(Digit - u'0');
  }
  if (Digit >= u'a' && Digit <= u'z') {
    Digit = static_cast<CHAR16>(Digit - (u'a' - u'A'));
  }
  // 0x37 is 'A' - 10, so 'A' (0x41) gives 10. Other characters are not rejected: 'G' gives 16.
  return static_cast<UINT8>(Digit - 0x37);
}

UINT64 BoundedStrLen(CONST CHAR16 *Text, UINT64 Maximum) {
  if (Text == nullptr) {
    return 0;
  }
  UINT64 Length = 0;
  while (Length < Maximum && Text[Length] != 0) {
    Length++;
  }
  return Length;
}

BOOLEAN IsOverlongNumericText(CONST CHAR16 *Text) {
  if (Text == nullptr) {
    return FALSE;
  }
  // Every number read starts with this walk, so it looks at four characters
  // a step; each is tested before the next is read, so none past the
  // terminator is.
  UINT64 At = 0;
  for (; At + 4 <= kMaxNumericTextLength + 1; At += 4) {
    if (Text[At] == 0 || Text[At + 1] == 0 || Text[At + 2] == 0 || Text[At + 3] == 0) {
      return FALSE;
    }
  }
  for (; At <= kMaxNumericTextLength; At++) {
    if (Text[At] == 0) {
      return FALSE;
    }
  }
  return TRUE;
}

EFI_STATUS DecTextToUintUnchecked(CONST CHAR16 *Text, CONST CHAR16 **End, UINT64 *Value) {
  if (End != nullptr) {
    *End = Text;
  }
  return AccumulateDigits<10>(SkipBlanksAndZeros(Text), End, Value);
}

EFI_STATUS HexTextToUintUnchecked(CONST CHAR16 *Text, CONST CHAR16 **End, UINT64 *Value) {
  if (End != nullptr) {
    *End = Text;
  }
  CONST CHAR16 *Current = SkipBlanksAndZeros(Text);
  if (*Current == u'x' || *Current == u'X') {
    // Only "0x" is a prefix; an x after a blank or at the start makes the
    // text no number at all.
    if (Current == Text || Current[-1] != u'0') {
      *Value = 0;
      return EFI_SUCCESS;
    }
    Current++;
  }
  return AccumulateDigits<16>(Current, End, Value);
}

EFI_STATUS DecTextToUint(CONST CHAR16 *Text, CONST CHAR16 **End, UINT64 *Value) {
  if (Text == nullptr || Value == nullptr || IsOverlongNumericText(Text)) {
    return EFI_INVALID_PARAMETER;
  }
  return DecTextToUintUnchecked(Text, End, Value);
}

EFI_STATUS HexTextToUint(CONST CHAR16 *Text, CONST CHAR16 **End, UINT64 *Value) {
  if (Text == nullptr || Value == nullptr || IsOverlongNumericText(Text)) {
    return EFI_INVALID_PARAMETER;
  }
  return HexTextToUintUnchecked(Text, End, Value);
}

UINT64 HexTextToUintLenient(CONST CHAR16 *Text) {
  UINT64 Value = 0;
  EFI_STATUS Status = HexTextToUint(Text, nullptr, &Value);
  // Overflow is not turned into 0: Value then holds kNumericOverflow, which is returned.
  if (Status == EFI_INVALID_PARAMETER) {
    return 0;
  }
  return Value;
}

UINT64 PrefixedTextToUintLenient(CONST CHAR16 *Text) {
  if (Text == nullptr || IsOverlongNumericText(Text)) {
    return 0;
  }
  // The spaces are blanks to both readers, so each starts after them: the
  // base is decided, and the digits read, without a walk over them again.
  CONST CHAR16 *Spaces = Text;
  while (*Spaces == u' ') {
    Spaces++;
  }
  UINT64 Value = 0;
  if (TextHasHexPrefix(Spaces)) {
    (VOID) HexTextToUintUnchecked(Spaces, nullptr, &Value);
  } else {
    (VOID) DecTextToUintUnchecked(Spaces, nullptr, &Value);
  }
  return Value;
}
