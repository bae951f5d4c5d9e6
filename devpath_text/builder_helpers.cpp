// Small routines shared by builders of several node classes.
#include "devpath_text/node_builders.h"
#include "support/address_text.h"
#include "support/memory.h"
#include "support/text.h"
#include "uefi/guid.h"
#include "uefi/status.h"

static_assert(sizeof(EFI_GUID) == 16);

VOID StoreGuidText(UINT8 (&Field)[16], CONST CHAR16 *Text) {
  // Converted into an aligned local: the node field may sit anywhere.
  EFI_GUID Guid;
  if (TextToGuid(Text, &Guid) == EFI_SUCCESS) {
    MemMove(Field, &Guid, sizeof(Guid));
  }
}

VOID StoreNarrowText(UINT8 *Destination, CONST CHAR16 *Text, UINT64 Count) {
  for (UINT64 Index = 0; Index < Count; Index++) {
    Destination[Index] = static_cast<UINT8>(Text[Index]);
  }
}

BOOLEAN LookUpKeyword(CONST KeywordValue *Table, UINTN Count, CONST CHAR16 *Text, UINT64 *Value) {
  for (UINTN Index = 0; Index < Count; Index++) {
    if (TextEqual(Text, Table[Index].Keyword)) {
      *Value = Table[Index].Value;
      return TRUE;
    }
  }
  return FALSE;
}
