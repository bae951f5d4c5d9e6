#include "support/address_text.h"

#include "support/digit_reading.h"
#include "support/memory.h"
#include "support/text_number.h"
#include "uefi/status.h"

namespace {

constexpr UINT64 kIpv4Octets = 4;
constexpr UINT64 kIpv4MaxOctet = 255;
constexpr UINT64 kIpv4MaxPrefix = 32;
constexpr UINT64 kIpv6Bytes = 16;
constexpr UINT64 kIpv6MaxPrefix = 128;
constexpr UINT64 kIpv6MaxGroupDigits = 4;

// The pairs of hexadecimal digits of a registry-format GUID in text order
// (groups of 8, 4, 4, 4 and 12 digits with a hyphen between two groups): where
// each pair starts in the text, and the GUID byte it gives. The first three
// groups are the numbers Data1, Data2 and Data3, written most significant
// byte first and stored least significant first; the last two are bytes in
// text order.
struct GuidPair {
  UINT8 Position;
  UINT8 Byte;
};

constexpr GuidPair kGuidPairs[sizeof(EFI_GUID)] = {
    {0, 3},  {2, 2},  {4, 1},   {6, 0},   {9, 5},   {11, 4},  {14, 7},  {16, 6},
    {19, 8}, {21, 9}, {24, 10}, {26, 11}, {28, 12}, {30, 13}, {32, 14}, {34, 15},
};

// The decimal number at *Current, which is a digit, when it is at most
// Maximum; *Current ends past its digits. The value only grows with each
// digit, so one past Maximum already is too much: EFI_UNSUPPORTED, as for
// an overflow.
EFI_STATUS ReadSmallDecimal(CONST CHAR16 **Current, UINT64 Maximum, UINT64 *Value) {
  CONST CHAR16 *Walk = *Current;
  UINT64 Read = 0;
  for (; CharIsDecimalDigit(*Walk); Walk++) {
    Read = Read * 10 + static_cast<UINT64>(*Walk - u'0');
    if (Read > Maximum) {
      return EFI_UNSUPPORTED;
    }
  }
  *Current = Walk;
  *Value = Read;
  return EFI_SUCCESS;
}

// The prefix lengths after an IPv4 address: each '/' followed by digits is
// one prefix length, checked and then dropped. The address text has passed
// the over-long test.
EFI_STATUS CheckIpv4Prefixes(CONST CHAR16 *Current) {
  while (*Current == u'/') {
    Current++;
    if (!CharIsDecimalDigit(*Current)) {
      break;
    }
    UINT64 Prefix = 0;
    if (EFI_ERROR(ReadSmallDecimal(&Current, kIpv4MaxPrefix, &Prefix))) {
      return EFI_UNSUPPORTED;
    }
  }
  return EFI_SUCCESS;
}

}  // namespace

EFI_STATUS HexTextToBytes(CONST CHAR16 *Text, UINT64 Length, UINT8 *Destination,
                          UINT64 DestinationSize) {
  if (Text == nullptr || Destination == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  if (Length > kMaxNumericTextLength || Length % 2 != 0) {
    return EFI_INVALID_PARAMETER;
  }
  if (DestinationSize < Length / 2) {
    return EFI_BUFFER_TOO_SMALL;
  }
  // Checked in full before anything is written; the terminator is no digit,
  // so a short text stops the check without reading past it.
  for (UINT64 Index = 0; Index < Length; Index++) {
    if (DigitOrSixteen(Text[Index]) >= 16) {
      return EFI_UNSUPPORTED;
    }
  }
  for (UINT64 Index = 0; Index < Length / 2; Index++) {
    Destination[Index] = static_cast<UINT8>(16 * DigitOrSixteen(Text[2 * Index]) +
                                            DigitOrSixteen(Text[2 * Index + 1]));
  }
  return EFI_SUCCESS;
}

EFI_STATUS TextToGuid(CONST CHAR16 *Text, EFI_GUID *Guid) {
  if (Text == nullptr || Guid == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  // One pass in text order, stopping at the first character out of place: the
  // terminator is neither a digit nor a hyphen, so a short text is never read
  // past its end.
  UINT8 Bytes[sizeof(EFI_GUID)] = {};
  UINT64 Next = 0;
  for (CONST GuidPair &Pair : kGuidPairs) {
    // A pair that does not follow the last one directly follows a hyphen.
    if (Pair.Position != Next && Text[Next] != u'-') {
      return EFI_UNSUPPORTED;
    }
    UINT8 High = DigitOrSixteen(Text[Pair.Position]);
    if (High >= 16) {
      return EFI_UNSUPPORTED;
    }
    UINT8 Low = DigitOrSixteen(Text[Pair.Position + 1]);
    if (Low >= 16) {
      return EFI_UNSUPPORTED;
    }
    Bytes[Pair.Byte] = static_cast<UINT8>(High << 4 | Low);
    Next = Pair.Position + 2U;
  }
  MemMove(Guid, Bytes, sizeof(Bytes));
  return EFI_SUCCESS;
}

EFI_STATUS TextToIpv4(CONST CHAR16 *Text, UINT8 *Address) {
  if (Text == nullptr || Address == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  // Every number is read from a position in the text, so one test of the
  // whole text stands for the test of each read: an over-long text never
  // gives an address.
  if (IsOverlongNumericText(Text)) {
    return EFI_UNSUPPORTED;
  }
  UINT8 Octets[kIpv4Octets] = {};
  UINT64 Count = 0;
  CONST CHAR16 *Current = Text;
  while (Count < kIpv4Octets && CharIsDecimalDigit(*Current)) {
    UINT64 Octet = 0;
    if (EFI_ERROR(ReadSmallDecimal(&Current, kIpv4MaxOctet, &Octet))) {
      return EFI_UNSUPPORTED;
    }
    Octets[Count++] = static_cast<UINT8>(Octet);
    if (Count < kIpv4Octets) {
      if (*Current != u'.') {
        return EFI_UNSUPPORTED;
      }
      Current++;
    }
  }
  if (Count < kIpv4Octets) {
    return EFI_UNSUPPORTED;
  }
  if (EFI_ERROR(CheckIpv4Prefixes(Current))) {
    return EFI_UNSUPPORTED;
  }
  MemMove(Address, Octets, sizeof(Octets));
  return EFI_SUCCESS;
}

EFI_STATUS TextToIpv6(CONST CHAR16 *Text, UINT8 *Address) {
  if (Text == nullptr || Address == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  UINT8 Bytes[kIpv6Bytes] = {};
  UINT64 Filled = 0;
  UINT64 CompressAt = 0;
  BOOLEAN Compressed = FALSE;
  BOOLEAN PrefixNext = FALSE;
  BOOLEAN LengthChecked = FALSE;
  CONST CHAR16 *Current = Text;

  for (;;) {
    if (!CharIsHexDigit(*Current)) {
      // The second colon of a "::" (or both, at the very start).
      if (*Current != u':' || PrefixNext || Compressed || Filled >= kIpv6Bytes) {
        return EFI_UNSUPPORTED;
      }
      Current++;
      CompressAt = Filled;
      Compressed = TRUE;
      if (Filled == 0) {
        if (*Current != u':') {
          return EFI_UNSUPPORTED;
        }
        Current++;
      }
      // Only a prefix may follow a "::" directly; anything else ends it.
      if (!CharIsHexDigit(*Current) && *Current != u'/') {
        break;
      }
    }

    if (CharIsHexDigit(*Current)) {
      CONST CHAR16 *End = Current;
      UINT64 Value = 0;
      // The first number read passes the over-long test for every later one,
      // which starts further on in the text.
      if (!LengthChecked) {
        if (IsOverlongNumericText(Current)) {
          return EFI_UNSUPPORTED;
        }
        LengthChecked = TRUE;
      }
      if (PrefixNext) {
        if (EFI_ERROR(DecTextToUintUnchecked(Current, &End, &Value)) || End == Current ||
            Value > kIpv6MaxPrefix) {
          return EFI_UNSUPPORTED;
        }
        break;
      }
      if (EFI_ERROR(HexTextToUintUnchecked(Current, &End, &Value)) ||
          static_cast<UINT64>(End - Current) > kIpv6MaxGroupDigits || Filled >= kIpv6Bytes) {
        return EFI_UNSUPPORTED;
      }
      Bytes[Filled] = static_cast<UINT8>(Value >> 8);
      Bytes[Filled + 1] = static_cast<UINT8>(Value);
      Filled += 2;
      Current = End;
    }

    if (*Current == u'/') {
      PrefixNext = TRUE;
      Current++;
      continue;
    }
    if (*Current != u':' || Filled == kIpv6Bytes) {
      break;
    }
    Current++;
  }

  if (Filled == kIpv6Bytes ? Compressed : !Compressed) {
    return EFI_UNSUPPORTED;
  }
  // The "::" stands for the zero bytes missing between the groups read
  // before it and those read after it.
  UINT8 Result[kIpv6Bytes] = {};
  UINT64 Tail = Filled - CompressAt;
  MemMove(Result, Bytes, CompressAt);
  MemMove(Result + kIpv6Bytes - Tail, Bytes + CompressAt, Tail);
  MemMove(Address, Result, sizeof(Result));
  return EFI_SUCCESS;
}
