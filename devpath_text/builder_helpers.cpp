// Small routines shared by builders of several node classes.
#include "devpath_text/node_builders.h"
#include "support/address_text.h"
#include "support/memory.h"
#include "uefi/guid.h"
#include "uefi/status.h"

static_assert(sizeof(EFI_GUID) == 16);

// Text that does not parse as a GUID leaves Field unchanged.
VOID StoreGuidText(UINT8 (&Field)[16], CONST CHAR16 *Text) {
  // Converted into an aligned local: the node field may sit anywhere.
  EFI_GUID Guid;
  if (TextToGuid(Text, &Guid) == EFI_SUCCESS) {
    MemMove(Field, &Guid, sizeof(Guid));
  }
}

// Keeps the low 8 bits of each character, so U+0141 becomes 0x41, and writes no terminator.
VOID StoreNarrowText(UINT8 *Destination, CONST CHAR16 *Text, UINT64 Count) {
  for (UINT64 Index = 0; Index < Count; Index++) {
    Destination[Index] = static_cast<UINT8>(Text[Index]);
  }
}

// Case-sensitive match of the whole text; a shorter Param differs at its terminator, so nothing
// past it is read.
BOOLEAN ParamIs(CONST CHAR16 *Param, CONST CHAR8 *Keyword) {
  UINTN Index = 0;
  for (; Keyword[Index] != 0; Index++) {
    if (Param[Index] != static_cast<UINT8>(Keyword[Index])) {
      return FALSE;
    }
  }
  return Param[Index] == 0 ? TRUE : FALSE;
}

// Packed is a run of keyword, zero, value byte, ended by an empty keyword. After "AB", 0, 7 the
// next entry starts 4 bytes on. Value is untouched when nothing matches.
BOOLEAN LookUpKeyword(CONST CHAR8 *Packed, CONST CHAR16 *Text, UINT64 *Value) {
  while (*Packed != 0) {
    UINTN Length = 0;
    while (Packed[Length] != 0) {
      Length++;
    }
    if (ParamIs(Text, Packed)) {
      *Value = static_cast<UINT8>(Packed[Length + 1]);
      return TRUE;
    }
    Packed += Length + 2;
  }
  return FALSE;
}

UINT64 KeywordOrParamToUint(CONST CHAR8 *Packed, CONST CHAR16 *Text) {
  UINT64 Value = 0;
  return LookUpKeyword(Packed, Text, &Value) ? Value : ParamToUint(Text);
}
