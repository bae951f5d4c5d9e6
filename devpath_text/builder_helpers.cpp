// Small routines shared by builders of several node classes.
#include "devpath_text/node_builders.h"
#include "support/device_path.h"
#include "support/text.h"

VOID StoreNarrowText(UINT8 *Destination, CONST CHAR16 *Text, UINT64 Count) {
  for (UINT64 Index = 0; Index < Count; Index++) {
    Destination[Index] = static_cast<UINT8>(Text[Index]);
  }
}

UINT8 *NewMessagingNode(UINT8 SubType, UINT64 Length) {
  return reinterpret_cast<UINT8 *>(
      CreateDeviceNode(MESSAGING_DEVICE_PATH, SubType, static_cast<UINT16>(Length)));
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
