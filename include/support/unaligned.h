// Little-endian stores and loads at any address: node fields are packed
// without alignment, so they are written byte by byte.
#pragma once

#include "uefi/base_types.h"

// Moves 16-, 32- and 64-bit values in and out of byte buffers by shifting, so the result depends
// on neither the pointer's alignment nor the processor's byte order. Each load undoes the
// little-endian store of the same width; the big-endian store has no matching load here. No
// function checks its pointer, so the caller must supply a non-null buffer at least as wide as the
// value.
inline VOID WriteUnaligned16(VOID *Destination, UINT16 Value) {
  UINT8 *Bytes = static_cast<UINT8 *>(Destination);
  Bytes[0] = static_cast<UINT8>(Value);
  Bytes[1] = static_cast<UINT8>(Value >> 8);
}

inline VOID WriteUnaligned32(VOID *Destination, UINT32 Value) {
  UINT8 *Bytes = static_cast<UINT8 *>(Destination);
  for (UINTN Index = 0; Index < 4; Index++) {
    Bytes[Index] = static_cast<UINT8>(Value >> (8 * Index));
  }
}

inline VOID WriteUnaligned64(VOID *Destination, UINT64 Value) {
  UINT8 *Bytes = static_cast<UINT8 *>(Destination);
  for (UINTN Index = 0; Index < 8; Index++) {
    Bytes[Index] = static_cast<UINT8>(Value >> (8 * Index));
  }
}

// Most significant byte first, for the big-endian fields of some nodes.
inline VOID WriteUnaligned64BigEndian(VOID *Destination, UINT64 Value) {
  UINT8 *Bytes = static_cast<UINT8 *>(Destination);
  for (UINTN Index = 0; Index < 8; Index++) {
    // Index 0 shifts by 56 and index 7 by 0, so 0x0102030405060708 is stored as 01 02 03 04 05 06
    // 07 08.
    Bytes[Index] = static_cast<UINT8>(Value >> (8 * (7 - Index)));
  }
}

inline UINT16 ReadUnaligned16(CONST VOID *Source) {
  CONST UINT8 *Bytes = static_cast<CONST UINT8 *>(Source);
  return static_cast<UINT16>(Bytes[0] | (Bytes[1] << 8));
}

inline UINT32 ReadUnaligned32(CONST VOID *Source) {
  CONST UINT8 *Bytes = static_cast<CONST UINT8 *>(Source);
  UINT32 Value = 0;
  for (UINTN Index = 0; Index < 4; Index++) {
    // The cast comes before the shift because a bare byte promotes to signed int, where a shift by
    // 24 could reach the sign bit.
    Value |= static_cast<UINT32>(Bytes[Index]) << (8 * Index);
  }
  return Value;
}

inline UINT64 ReadUnaligned64(CONST VOID *Source) {
  CONST UINT8 *Bytes = static_cast<CONST UINT8 *>(Source);
  UINT64 Value = 0;
  for (UINTN Index = 0; Index < 8; Index++) {
    // Without the widening cast, the shifts from 32 to 56 would exceed the width of int and be
    // undefined.
    Value |= static_cast<UINT64>(Bytes[Index]) << (8 * Index);
  }
  return Value;
}
