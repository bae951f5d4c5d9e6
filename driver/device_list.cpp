// Publication of the board's device list into DeviceListProtocol.
#include "driver/device_list.h"

#include "devpath_text/devpath_text.h"
#include "driver/driver_entry.h"
#include "driver/platform_protocols.h"
#include "support/firmware_tables.h"
#include "support/memory.h"
#include "support/text.h"

namespace {

struct BoardDevice {
  CONST CHAR16 *BoardName;
  CONST CHAR16 *DeviceText;
};

constexpr UINTN kBoardDeviceRows = 1;
// The board's device table, under its interface name.
// NOLINTNEXTLINE(readability-identifier-naming)
constexpr BoardDevice BoardDeviceText[kBoardDeviceRows] = {
    {kServedBoardName, u"PciRoot(0x0)/Pci(0x8,0x1)/Pci(0x0,0x3)"},
};

constexpr UINT8 kDeviceEntryAttributes = 0x40;

VOID ReleaseList(DeviceListEntry **List, UINTN Filled, EFI_DEVICE_PATH_PROTOCOL **Paths,
                 UINTN Count) {
  for (UINTN Index = 0; Index < Filled; Index++) {
    PoolFree(List[Index]);
  }
  for (UINTN Index = 0; Index < Count; Index++) {
    PoolFree(Paths[Index]);
  }
  PoolFree(List);
}

// The filled pointer array, or null (and Count 0) when memory ran out. On
// failure nothing of the list stays allocated.
DeviceListEntry **BuildList(CONST CHAR16 *BoardName, UINTN *Count) {
  EFI_DEVICE_PATH_PROTOCOL *Paths[kBoardDeviceRows];
  UINTN Entries = 0;
  for (UINTN Row = 0; Row < kBoardDeviceRows; Row++) {
    if (TextEqual(BoardDeviceText[Row].BoardName, BoardName)) {
      // A failed conversion still gives an entry, with a null path.
      Paths[Entries++] = ConvertTextToDevicePath(BoardDeviceText[Row].DeviceText);
    }
  }
  *Count = 0;
  // The list is an array of pointers to entries, 8 bytes a slot.
  DeviceListEntry **List = static_cast<DeviceListEntry **>(
      PoolAlloc(Entries * sizeof(*List)));  // NOLINT(bugprone-sizeof-expression)
  if (List == nullptr) {
    ReleaseList(nullptr, 0, Paths, Entries);
    return nullptr;
  }
  for (UINTN Index = 0; Index < Entries; Index++) {
    DeviceListEntry *Entry = static_cast<DeviceListEntry *>(PoolAlloc(sizeof(DeviceListEntry)));
    if (Entry == nullptr) {
      ReleaseList(List, Index, Paths, Entries);
      return nullptr;
    }
    Entry->Attributes = kDeviceEntryAttributes;
    Entry->Zero = 0;
    Entry->DevicePath = Paths[Index];
    List[Index] = Entry;
  }
  *Count = Entries;
  return List;
}

VOID WriteDeviceList(DeviceListProtocol *Protocol, DeviceListEntry **List, UINTN Count) {
  Protocol->List = List;
  // The consumer may look at Count at any moment: List has to be in place
  // before Count says how much of it to read.
  __atomic_signal_fence(__ATOMIC_SEQ_CST);
  Protocol->Count = static_cast<UINT8>(Count);
}

}  // namespace

VOID EFIAPI PublishDeviceList(EFI_EVENT Event, VOID *Context) {
  (VOID) Context;
  CONST CHAR16 *BoardName = CurrentBoardName();
  EFI_GUID DeviceListGuid = gDeviceListProtocolGuid;
  VOID *Interface = nullptr;
  EFI_STATUS Status = gBootServices->LocateProtocol(&DeviceListGuid, nullptr, &Interface);
  if (!EFI_ERROR(Status) && Interface != nullptr) {
    UINTN Count = 0;
    DeviceListEntry **List = BuildList(BoardName, &Count);
    WriteDeviceList(static_cast<DeviceListProtocol *>(Interface), List, Count);
  }
  // Closed whether or not the list was written: the notification acts once.
  if (Event != nullptr) {
    (VOID) gBootServices->CloseEvent(Event);
  }
}
