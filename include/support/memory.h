// Byte and pool primitives. All dynamic memory is EfiBootServicesData pool,
// taken and given back through the stored boot services table. Null is the
// only failure signal.
#pragma once

#include "uefi/base_types.h"

// Stores zero into Length bytes (8-byte words, then at most a 4, a 2 and a
// 1-byte store). Returns Buffer.
VOID *MemZero(VOID *Buffer, UINT64 Length);

// Copies Length bytes; safe for overlapping regions. Returns Destination.
VOID *MemMove(VOID *Destination, CONST VOID *Source, UINT64 Length);

// New uncleared pool buffer of Size bytes, or null.
VOID *PoolAlloc(UINT64 Size);

// New pool buffer holding a copy of the first Size bytes of Source, or null.
VOID *PoolAllocCopy(UINT64 Size, CONST VOID *Source);

// New zero-filled buffer of NewSize bytes holding the first min(OldSize,
// NewSize) bytes of OldBuffer (which may be null); OldBuffer is released on
// success only. Null on failure, with OldBuffer untouched and still the
// caller's.
VOID *PoolRealloc(UINT64 OldSize, UINT64 NewSize, VOID *OldBuffer);

// Releases a pool buffer; a null pointer is never handed to FreePool.
VOID PoolFree(VOID *Buffer);
