#include "support/device_path.h"

#include "support/memory.h"
#include "support/unaligned.h"

CONST EFI_DEVICE_PATH_PROTOCOL kEndEntireDevicePath = {
    END_DEVICE_PATH_TYPE, END_ENTIRE_DEVICE_PATH_SUBTYPE, {sizeof(EFI_DEVICE_PATH_PROTOCOL), 0}};
CONST EFI_DEVICE_PATH_PROTOCOL kEndInstanceDevicePath = {
    END_DEVICE_PATH_TYPE, END_INSTANCE_DEVICE_PATH_SUBTYPE, {sizeof(EFI_DEVICE_PATH_PROTOCOL), 0}};

namespace {

constexpr UINT64 kNodeHeaderSize = sizeof(EFI_DEVICE_PATH_PROTOCOL);
constexpr UINT64 kEndNodeSize = sizeof(EFI_DEVICE_PATH_PROTOCOL);
// The largest sum of node lengths to which an end node can still be added.
constexpr UINT64 kMaxNodesSize = 0xFFFFFFFFFFFFFFFFULL - kEndNodeSize;

BOOLEAN IsEndEntire(CONST EFI_DEVICE_PATH_PROTOCOL *Node) {
  return Node->Type == END_DEVICE_PATH_TYPE && Node->SubType == END_ENTIRE_DEVICE_PATH_SUBTYPE;
}

CONST EFI_DEVICE_PATH_PROTOCOL *NextNode(CONST EFI_DEVICE_PATH_PROTOCOL *Node) {
  return reinterpret_cast<CONST EFI_DEVICE_PATH_PROTOCOL *>(reinterpret_cast<CONST UINT8 *>(Node) +
                                                            DevicePathNodeLength(Node));
}

// A file path node holds a zero-terminated text, so its last CHAR16 (the
// last two bytes its Length counts) must be zero.
BOOLEAN FilePathIsTerminated(CONST EFI_DEVICE_PATH_PROTOCOL *Node) {
  if (Node->Type != MEDIA_DEVICE_PATH || Node->SubType != MEDIA_FILEPATH_DP) {
    return TRUE;
  }
  CONST UINT8 *Bytes = reinterpret_cast<CONST UINT8 *>(Node);
  UINT16 Length = DevicePathNodeLength(Node);
  return Bytes[Length - 2] == 0 && Bytes[Length - 1] == 0;
}

EFI_DEVICE_PATH_PROTOCOL *CopyDevicePath(CONST EFI_DEVICE_PATH_PROTOCOL *Path) {
  UINT64 Size = GetDevicePathSize(Path);
  if (Size == 0) {
    return nullptr;
  }
  return static_cast<EFI_DEVICE_PATH_PROTOCOL *>(PoolAllocCopy(Size, Path));
}

}  // namespace

UINT16 DevicePathNodeLength(CONST EFI_DEVICE_PATH_PROTOCOL *Node) {
  return ReadUnaligned16(Node->Length);
}

VOID SetDevicePathNodeLength(EFI_DEVICE_PATH_PROTOCOL *Node, UINT16 Length) {
  WriteUnaligned16(Node->Length, Length);
}

namespace {

// One walk both checks the path and measures it: the size of a well-formed
// path, or 0 for one that is not (no well-formed path is smaller than its
// 4-byte end node). Appending checks and measures every path it copies, so
// walking twice would double the cost of building a long path.
UINT64 WellFormedPathSize(CONST EFI_DEVICE_PATH_PROTOCOL *Path) {
  if (Path == nullptr) {
    return 0;
  }
  UINT64 Size = 0;
  CONST EFI_DEVICE_PATH_PROTOCOL *Node = Path;
  while (!IsEndEntire(Node)) {
    UINT16 Length = DevicePathNodeLength(Node);
    if (Length < kNodeHeaderSize || Length > kMaxNodesSize - Size) {
      return 0;
    }
    if (!FilePathIsTerminated(Node)) {
      return 0;
    }
    Size += Length;
    Node = NextNode(Node);
  }
  if (DevicePathNodeLength(Node) != kEndNodeSize) {
    return 0;
  }
  return Size + kEndNodeSize;
}

}  // namespace

BOOLEAN DevicePathIsWellFormed(CONST EFI_DEVICE_PATH_PROTOCOL *Path) {
  return WellFormedPathSize(Path) != 0 ? TRUE : FALSE;
}

UINT64 GetDevicePathSize(CONST EFI_DEVICE_PATH_PROTOCOL *Path) {
  return WellFormedPathSize(Path);
}

EFI_DEVICE_PATH_PROTOCOL *CreateDeviceNode(UINT8 Type, UINT8 SubType, UINT16 Length) {
  if (Length < kNodeHeaderSize) {
    return nullptr;
  }
  EFI_DEVICE_PATH_PROTOCOL *Node = static_cast<EFI_DEVICE_PATH_PROTOCOL *>(PoolAlloc(Length));
  if (Node == nullptr) {
    return nullptr;
  }
  MemZero(Node, Length);
  Node->Type = Type;
  Node->SubType = SubType;
  SetDevicePathNodeLength(Node, Length);
  return Node;
}

namespace {

// The bytes of First then those of Second over First's end node, in a new
// buffer; both sizes are those of well-formed paths. Null when the sum would
// not fit 64 bits or the pool is exhausted.
EFI_DEVICE_PATH_PROTOCOL *JoinMeasuredPaths(CONST EFI_DEVICE_PATH_PROTOCOL *First, UINT64 FirstSize,
                                            CONST EFI_DEVICE_PATH_PROTOCOL *Second,
                                            UINT64 SecondSize) {
  // The second path's nodes replace the first path's end node.
  UINT64 FirstNodesSize = FirstSize - kEndNodeSize;
  if (SecondSize > 0xFFFFFFFFFFFFFFFFULL - FirstNodesSize) {
    return nullptr;
  }
  UINT8 *Joined = static_cast<UINT8 *>(PoolAlloc(FirstNodesSize + SecondSize));
  if (Joined == nullptr) {
    return nullptr;
  }
  MemMove(Joined, First, FirstNodesSize);
  MemMove(Joined + FirstNodesSize, Second, SecondSize);
  return reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL *>(Joined);
}

// Node followed by an end node, in a new buffer: the temporary path through
// which a node is appended. Null for a node shorter than its own header,
// without allocating: the end node written behind it would land inside the
// header and give a length that points outside the buffer.
EFI_DEVICE_PATH_PROTOCOL *NewOneNodePath(CONST EFI_DEVICE_PATH_PROTOCOL *Node) {
  UINT16 NodeLength = DevicePathNodeLength(Node);
  if (NodeLength < kNodeHeaderSize) {
    return nullptr;
  }
  UINT8 *OneNodePath = static_cast<UINT8 *>(PoolAlloc(NodeLength + kEndNodeSize));
  if (OneNodePath == nullptr) {
    return nullptr;
  }
  MemMove(OneNodePath, Node, NodeLength);
  *reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL *>(OneNodePath + NodeLength) = kEndEntireDevicePath;
  return reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL *>(OneNodePath);
}

}  // namespace

EFI_DEVICE_PATH_PROTOCOL *AppendDevicePath(CONST EFI_DEVICE_PATH_PROTOCOL *First,
                                           CONST EFI_DEVICE_PATH_PROTOCOL *Second) {
  if (First == nullptr) {
    return CopyDevicePath(Second != nullptr ? Second : &kEndEntireDevicePath);
  }
  if (Second == nullptr) {
    return CopyDevicePath(First);
  }
  UINT64 FirstSize = GetDevicePathSize(First);
  UINT64 SecondSize = GetDevicePathSize(Second);
  if (FirstSize == 0 || SecondSize == 0) {
    return nullptr;
  }
  return JoinMeasuredPaths(First, FirstSize, Second, SecondSize);
}

EFI_DEVICE_PATH_PROTOCOL *AppendDeviceNode(CONST EFI_DEVICE_PATH_PROTOCOL *Path,
                                           CONST EFI_DEVICE_PATH_PROTOCOL *Node) {
  if (Node == nullptr) {
    return CopyDevicePath(Path != nullptr ? Path : &kEndEntireDevicePath);
  }
  EFI_DEVICE_PATH_PROTOCOL *OneNodePath = NewOneNodePath(Node);
  if (OneNodePath == nullptr) {
    return nullptr;
  }
  EFI_DEVICE_PATH_PROTOCOL *Result = AppendDevicePath(Path, OneNodePath);
  PoolFree(OneNodePath);
  return Result;
}
