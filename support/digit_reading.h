// Digit reading shared by the number and address parsers of the support
// library. Internal to it.
#pragma once

#include "uefi/base_types.h"

// Value 0 to 15 of a hexadecimal digit; 16 for any other character, so that
// one comparison with the base both tests and reads a digit.
inline UINT8 DigitOrSixteen(CHAR16 Character) {
  UINT16 Decimal = static_cast<UINT16>(Character - u'0');
  if (Decimal < 10) {
    return static_cast<UINT8>(Decimal);
  }
  // Folds A-F onto a-f; no other character lands there.
  UINT16 Letter = static_cast<UINT16>((Character | 0x20) - u'a');
  return Letter < 6 ? static_cast<UINT8>(10 + Letter) : 16;
}

// DecTextToUint and HexTextToUint without their test for an over-long text,
// for a parser that has made that test where its first number starts: every
// later number starts further on, so it cannot fail the test the first one
// passed. Text and Value are not null.
EFI_STATUS DecTextToUintUnchecked(CONST CHAR16 *Text, CONST CHAR16 **End, UINT64 *Value);
EFI_STATUS HexTextToUintUnchecked(CONST CHAR16 *Text, CONST CHAR16 **End, UINT64 *Value);
