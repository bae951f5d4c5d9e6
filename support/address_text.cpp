#include "support/address_text.h"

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

VOID SwapBytes(UINT8 *Bytes, UINT64 Count) {
  for (UINT64 Index = 0; Index < Count / 2; Index++) {
    UINT8 Byte = Bytes[Index];
    Bytes[Index] = Bytes[Count - 1 - Index];
    Bytes[Count - 1 - Index] = Byte;
  }
}

// One hyphen-separated group of a registry-format GUID.
struct GuidGroup {
  UINT8 TextOffset;
  UINT8 Digits;
  UINT8 ByteOffset;
  BOOLEAN LittleEndian;  // a Data1/2/3 field: the number written, stored LSB first
  BOOLEAN HyphenFollows;
};

constexpr GuidGroup kGuidGroups[] = {
    {0, 8, 0, TRUE, TRUE},   {9, 4, 4, TRUE, TRUE},      {14, 4, 6, TRUE, TRUE},
    {19, 4, 8, FALSE, TRUE}, {24, 12, 10, FALSE, FALSE},
};

// The prefix lengths after an IPv4 address: each '/' followed by digits is
// one prefix length, checked and then dropped.
EFI_STATUS CheckIpv4Prefixes(CONST CHAR16 *Current) {
  while (*Current == u'/') {
    Current++;
    if (!CharIsDecimalDigit(*Current)) {
      break;
    }
    UINT64 Prefix = 0;
    if (EFI_ERROR(DecTextToUint(Current, &Current, &Prefix)) || Prefix > kIpv4MaxPrefix) {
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
    if (!CharIsHexDigit(Text[Index])) {
      return EFI_UNSUPPORTED;
    }
  }
  for (UINT64 Index = 0; Index < Length / 2; Index++) {
    Destination[Index] = static_cast<UINT8>(16 * HexDigitValue(Text[2 * Index]) +
                                            HexDigitValue(Text[2 * Index + 1]));
  }
  return EFI_SUCCESS;
}

EFI_STATUS TextToGuid(CONST CHAR16 *Text, EFI_GUID *Guid) {
  if (Text == nullptr || Guid == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  UINT8 Bytes[sizeof(EFI_GUID)] = {};
  for (CONST GuidGroup &Group : kGuidGroups) {
    UINT8 *Field = Bytes + Group.ByteOffset;
    UINT64 FieldSize = Group.Digits / 2;
    // Each group succeeds only when all its characters are digits, so the
    // hyphen after it lies within the text.
    if (EFI_ERROR(HexTextToBytes(Text + Group.TextOffset, Group.Digits, Field, FieldSize))) {
      return EFI_UNSUPPORTED;
    }
    if (Group.HyphenFollows && Text[Group.TextOffset + Group.Digits] != u'-') {
      return EFI_UNSUPPORTED;
    }
    if (Group.LittleEndian) {
      SwapBytes(Field, FieldSize);
    }
  }
  MemMove(Guid, Bytes, sizeof(Bytes));
  return EFI_SUCCESS;
}

EFI_STATUS TextToIpv4(CONST CHAR16 *Text, UINT8 *Address) {
  if (Text == nullptr || Address == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  UINT8 Octets[kIpv4Octets] = {};
  UINT64 Count = 0;
  CONST CHAR16 *Current = Text;
  while (Count < kIpv4Octets && CharIsDecimalDigit(*Current)) {
    UINT64 Octet = 0;
    if (EFI_ERROR(DecTextToUint(Current, &Current, &Octet)) || Octet > kIpv4MaxOctet) {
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
      if (PrefixNext) {
        if (EFI_ERROR(DecTextToUint(Current, &End, &Value)) || End == Current ||
            Value > kIpv6MaxPrefix) {
          return EFI_UNSUPPORTED;
        }
        break;
      }
      if (EFI_ERROR(HexTextToUint(Current, &End, &Value)) ||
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
