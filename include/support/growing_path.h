// A device path built node by node in a pool buffer that doubles whenever a
// node does not fit: each node is copied into place once and, over all the
// doublings, every byte of the path is moved fewer than twice on average, so
// a path costs time in proportion to its length. The finished path is one
// copy of exactly its size.
#pragma once

#include <stddef.h>

#include "uefi/base_types.h"
#include "uefi/device_path.h"

// A path being built. Bytes is null once a step has failed: the path is then
// lost whole, never kept short of a node.
struct GrowingPath {
  UINT8 *Bytes;     // pool buffer of Capacity bytes
  UINT64 Size;      // the path so far, its end node included
  UINT64 Capacity;  // 64 at the start, then doubled, or the size of the first
                    // node that a doubled buffer would not hold
};
static_assert(offsetof(GrowingPath, Bytes) == 0);
static_assert(offsetof(GrowingPath, Size) == 8);
static_assert(offsetof(GrowingPath, Capacity) == 16);
static_assert(sizeof(GrowingPath) == 24);

// Starts the empty path, its end node alone, in a buffer of 64 bytes. FALSE
// (and Bytes null) when the pool is exhausted.
BOOLEAN GrowingPathStart(GrowingPath *Path);

// Appends Node as AppendDeviceNode appends it: a null node or an
// end-of-entire-path node of Length 4 leaves the path as it is; a node
// shorter than its header, a file path node whose last character is not
// zero and an end-of-entire-path node of another Length give no path, as does
// an exhausted pool. Then the path is released and Bytes is null, and every
// later step fails too. TRUE while the path holds every node given to it.
BOOLEAN GrowingPathAppendNode(GrowingPath *Path, CONST EFI_DEVICE_PATH_PROTOCOL *Node);

// The path in a new pool buffer of exactly its size, the caller's to release;
// the growing buffer is released in any case. Null for a path that failed and
// when the pool is exhausted.
EFI_DEVICE_PATH_PROTOCOL *GrowingPathFinish(GrowingPath *Path);

// Releases the path without a result; Bytes becomes null.
VOID GrowingPathRelease(GrowingPath *Path);
