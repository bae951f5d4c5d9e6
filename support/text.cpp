/*
 * Measures and compares zero-terminated CHAR16 texts, accepting null pointers.
 */
#include "support/text.h"

UINT64 TextLength(CONST CHAR16 *Text) {
  if (Text == nullptr) {
    return 0;
  }
  UINT64 Length = 0;
  while (Text[Length] != 0) {
    Length++;
  }
  return Length;
}

BOOLEAN TextEqual(CONST CHAR16 *A, CONST CHAR16 *B) {
  if (A == nullptr || B == nullptr) {
    // Two null pointers are equal; null and an empty text are not.
    return A == B ? TRUE : FALSE;
  }
  UINT64 Index = 0;
  while (A[Index] == B[Index]) {
    if (A[Index] == 0) {
      return TRUE;
    }
    Index++;
  }
  return FALSE;
}
