// The number readers of text_number.cpp with the extent of what they read.
// Nothing in the image calls ReadTextNumber, so the linker leaves it out;
// the readers it wraps stay as they are.
#include "support/digit_reading.h"
#include "support/text_number.h"
#include "uefi/status.h"

namespace {

// How much of the text up to End, where a reader stopped, is the number:
// nothing when the last character read is no digit (blanks alone, or an x
// that is no prefix, where the readers stop at the start), and not the x of
// a 0x that no digit follows, which the readers take with its zero.
UINT64 NumberLength(CONST CHAR16 *Text, CONST CHAR16 *End, UINT64 Base) {
  if (End == Text) {
    return 0;
  }
  if (End[-1] == u'x' || End[-1] == u'X') {
    // The readers take an x only right after a zero, which is a digit.
    End--;
  }
  return DigitOrSixteen(End[-1]) < Base ? static_cast<UINT64>(End - Text) : 0;
}

}  // namespace

TextNumberRead ReadTextNumber(CONST CHAR16 *Text, NumberBase Base) {
  TextNumberRead Read = {0, EFI_INVALID_PARAMETER, 0};
  if (Text == nullptr || IsOverlongNumericText(Text)) {
    return Read;
  }
  BOOLEAN Hexadecimal =
      Base == NumberBase::kHexadecimal || (Base == NumberBase::kByPrefix && TextHasHexPrefix(Text));
  UINT64 Radix = Hexadecimal ? 16 : 10;
  CONST CHAR16 *End = Text;
  Read.Status = Hexadecimal ? HexTextToUintUnchecked(Text, &End, &Read.Value)
                            : DecTextToUintUnchecked(Text, &End, &Read.Value);
  if (Read.Status == EFI_UNSUPPORTED) {
    // The readers stop at the digit that overflowed; the number goes on.
    while (DigitOrSixteen(*End) < Radix) {
      End++;
    }
  }
  Read.Length = NumberLength(Text, End, Radix);
  return Read;
}
