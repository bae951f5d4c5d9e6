#include "support/growing_path.h"

#include "support/device_path.h"
#include "support/memory.h"

namespace {

constexpr UINT64 kNodeHeaderSize = sizeof(EFI_DEVICE_PATH_PROTOCOL);
constexpr UINT64 kEndNodeSize = sizeof(EFI_DEVICE_PATH_PROTOCOL);
// Room for the driver's own path and most others without growing.
constexpr UINT64 kFirstCapacity = 64;
constexpr UINT64 kLargestDoubled = 0xFFFFFFFFFFFFFFFFULL / 2;

BOOLEAN Fail(GrowingPath *Path) {
  GrowingPathRelease(Path);
  return FALSE;
}

// Moves the path into a buffer of at least Needed bytes: twice the old one,
// or Needed when that is more. FALSE when the pool is exhausted, with the old
// buffer kept.
BOOLEAN Grow(GrowingPath *Path, UINT64 Needed) {
  UINT64 Capacity = Path->Capacity <= kLargestDoubled ? Path->Capacity * 2 : Needed;
  Capacity = Capacity < Needed ? Needed : Capacity;
  auto *Bytes = static_cast<UINT8 *>(PoolAlloc(Capacity));
  if (Bytes == nullptr) {
    return FALSE;
  }
  MemMove(Bytes, Path->Bytes, Path->Size);
  PoolFree(Path->Bytes);
  Path->Bytes = Bytes;
  Path->Capacity = Capacity;
  return TRUE;
}

}  // namespace

BOOLEAN GrowingPathStart(GrowingPath *Path) {
  Path->Size = kEndNodeSize;
  Path->Capacity = kFirstCapacity;
  Path->Bytes = static_cast<UINT8 *>(PoolAlloc(kFirstCapacity));
  if (Path->Bytes == nullptr) {
    return FALSE;
  }
  *reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL *>(Path->Bytes) = kEndEntireDevicePath;
  return TRUE;
}

BOOLEAN GrowingPathAppendNode(GrowingPath *Path, CONST EFI_DEVICE_PATH_PROTOCOL *Node) {
  if (Path->Bytes == nullptr) {
    return FALSE;
  }
  if (Node == nullptr) {
    return TRUE;
  }
  UINT16 Length = DevicePathNodeLength(Node);
  // The end node written behind a shorter node would land inside its header.
  if (Length < kNodeHeaderSize) {
    return Fail(Path);
  }
  // A buffer never exceeds the address space, so the sum cannot wrap.
  UINT64 Needed = Path->Size + Length;
  if (Needed > Path->Capacity && !Grow(Path, Needed)) {
    return Fail(Path);
  }
  // The node goes over the end node with a new end node behind it: the two
  // are the one-node path that AppendDeviceNode checks before it joins it.
  UINT8 *At = Path->Bytes + Path->Size - kEndNodeSize;
  MemMove(At, Node, Length);
  *reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL *>(At + Length) = kEndEntireDevicePath;
  UINT64 Added = GetDevicePathSize(reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL *>(At));
  if (Added == 0) {
    return Fail(Path);
  }
  Path->Size += Added - kEndNodeSize;
  return TRUE;
}

EFI_DEVICE_PATH_PROTOCOL *GrowingPathFinish(GrowingPath *Path) {
  if (Path->Bytes == nullptr) {
    return nullptr;
  }
  VOID *Exact = PoolAllocCopy(Path->Size, Path->Bytes);
  GrowingPathRelease(Path);
  return static_cast<EFI_DEVICE_PATH_PROTOCOL *>(Exact);
}

VOID GrowingPathRelease(GrowingPath *Path) {
  PoolFree(Path->Bytes);
  Path->Bytes = nullptr;
}
