// Small routines shared by builders of several node classes.
#include "devpath_text/node_builders.h"

VOID StoreNarrowText(UINT8 *Destination, CONST CHAR16 *Text, UINT64 Count) {
  for (UINT64 Index = 0; Index < Count; Index++) {
    Destination[Index] = static_cast<UINT8>(Text[Index]);
  }
}
