// The one allocator of every node the builders make, and the one way a node
// grows. A Length over 0xFFFF is refused here, never cut to its low 16 bits:
// a cut Length would describe fewer bytes than the builder writes.
#include "devpath_text/node_builders.h"
#include "support/device_path.h"
#include "support/memory.h"
#include "uefi/status.h"

EFI_STATUS AllocateNode(NodeKindInfo Kind, UINT64 Length, EFI_DEVICE_PATH_PROTOCOL **Node) {
  *Node = nullptr;
  if (Length < sizeof(EFI_DEVICE_PATH_PROTOCOL) || Length > kMaxNodeLength) {
    return EFI_BAD_BUFFER_SIZE;
  }
  *Node = CreateDeviceNode(Kind.Type, Kind.SubType, static_cast<UINT16>(Length));
  return *Node != nullptr ? EFI_SUCCESS : EFI_OUT_OF_RESOURCES;
}

EFI_STATUS GrowNode(UINT64 Length, EFI_DEVICE_PATH_PROTOCOL **Node) {
  if (Length > kMaxNodeLength) {
    return EFI_BAD_BUFFER_SIZE;
  }
  auto *Grown = static_cast<EFI_DEVICE_PATH_PROTOCOL *>(
      PoolRealloc(DevicePathNodeLength(*Node), Length, *Node));
  if (Grown == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  SetDevicePathNodeLength(Grown, static_cast<UINT16>(Length));
  *Node = Grown;
  return EFI_SUCCESS;
}
