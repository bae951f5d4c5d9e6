#include "support/memory.h"

#include "support/firmware_tables.h"
#include "uefi/boot_services.h"
#include "uefi/memory.h"
#include "uefi/status.h"

namespace {

// Unaligned loads and stores of 8, 4 and 2 bytes; the builtin inlines to a
// plain move.
template <typename Word>
inline Word Load(CONST UINT8 *Source) {
  Word Value;
  __builtin_memcpy(&Value, Source, sizeof(Value));
  return Value;
}

template <typename Word>
inline VOID Store(UINT8 *Destination, Word Value) {
  __builtin_memcpy(Destination, &Value, sizeof(Value));
}

// The last Length % 8 bytes of a copy in ascending order: at most one move of
// 4, 2 and 1 bytes each, every one loaded before it is stored.
inline VOID CopyTail(UINT8 *To, CONST UINT8 *From, UINT64 Length) {
  UINT64 At = Length & ~7ULL;
  if ((Length & 4) != 0) {
    Store(To + At, Load<UINT32>(From + At));
    At += 4;
  }
  if ((Length & 2) != 0) {
    Store(To + At, Load<UINT16>(From + At));
    At += 2;
  }
  if ((Length & 1) != 0) {
    To[At] = From[At];
  }
}

inline UINT64 MinSize(UINT64 A, UINT64 B) {
  return A < B ? A : B;
}

}  // namespace

VOID *MemZero(VOID *Buffer, UINT64 Length) {
  UINT8 *Bytes = static_cast<UINT8 *>(Buffer);
  UINT64 Words = Length / 8;
  for (UINT64 Index = 0; Index < Words; Index++) {
    Store<UINT64>(Bytes + Index * 8, 0);
  }
  UINT64 At = Words * 8;
  if ((Length & 4) != 0) {
    Store<UINT32>(Bytes + At, 0);
    At += 4;
  }
  if ((Length & 2) != 0) {
    Store<UINT16>(Bytes + At, 0);
    At += 2;
  }
  if ((Length & 1) != 0) {
    Bytes[At] = 0;
  }
  return Buffer;
}

VOID *MemMove(VOID *Destination, CONST VOID *Source, UINT64 Length) {
  if (Length == 0) {
    return Destination;
  }
  UINT8 *To = static_cast<UINT8 *>(Destination);
  CONST UINT8 *From = static_cast<CONST UINT8 *>(Source);
  UINTN ToAddress = reinterpret_cast<UINTN>(To);
  UINTN FromAddress = reinterpret_cast<UINTN>(From);

  // Ascending order is safe when the source lies at or above the destination
  // (each word is loaded before any store can reach it) or wholly below it.
  if (FromAddress >= ToAddress || FromAddress + (Length - 1) < ToAddress) {
    UINT64 Words = Length / 8;
    for (UINT64 Index = 0; Index < Words; Index++) {
      Store(To + Index * 8, Load<UINT64>(From + Index * 8));
    }
    CopyTail(To, From, Length);
    return Destination;
  }

  // The source overlaps the destination from below: copy from the top down
  // so that no byte is overwritten before it has been read.
  for (UINT64 Index = Length; Index > 0; Index--) {
    To[Index - 1] = From[Index - 1];
  }
  return Destination;
}

VOID *PoolAlloc(UINT64 Size) {
  if (gBootServices == nullptr) {
    return nullptr;
  }
  VOID *Buffer = nullptr;
  EFI_STATUS Status = gBootServices->AllocatePool(EfiBootServicesData, Size, &Buffer);
  if (EFI_ERROR(Status)) {
    return nullptr;
  }
  return Buffer;
}

VOID *PoolAllocCopy(UINT64 Size, CONST VOID *Source) {
  // Nothing to copy from: refuse rather than read through a null pointer.
  if (Source == nullptr && Size != 0) {
    return nullptr;
  }
  VOID *Buffer = PoolAlloc(Size);
  if (Buffer == nullptr || Size == 0 || Buffer == Source) {
    return Buffer;
  }
  return MemMove(Buffer, Source, Size);
}

VOID *PoolRealloc(UINT64 OldSize, UINT64 NewSize, VOID *OldBuffer) {
  VOID *NewBuffer = PoolAlloc(NewSize);
  if (NewBuffer == nullptr) {
    return nullptr;
  }
  if (NewSize != 0) {
    MemZero(NewBuffer, NewSize);
  }
  if (OldBuffer == nullptr) {
    return NewBuffer;
  }
  MemMove(NewBuffer, OldBuffer, MinSize(OldSize, NewSize));
  PoolFree(OldBuffer);
  return NewBuffer;
}

VOID PoolFree(VOID *Buffer) {
  if (Buffer == nullptr || gBootServices == nullptr) {
    return;
  }
  // Nothing useful can be done about a failed release.
  (VOID) gBootServices->FreePool(Buffer);
}
