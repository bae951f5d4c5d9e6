// Image entry point and the initialisation sequence.
#include "driver/driver_entry.h"

#include "driver/board_setup.h"
#include "driver/device_list.h"
#include "driver/driver_state.h"
#include "driver/mmio_windows.h"
#include "driver/platform_protocols.h"
#include "driver/protocol_notify.h"
#include "driver/usb_port_disable.h"
#include "support/firmware_tables.h"
#include "support/memory.h"
#include "support/text.h"

namespace {

VOID CloseIfOpen(EFI_EVENT *Event) {
  if (*Event != nullptr) {
    (VOID) gBootServices->CloseEvent(*Event);
    *Event = nullptr;
  }
}

// A driver whose entry point fails is unloaded, so none of its events may
// stay armed: each would call into an image that is gone.
VOID CloseSequenceEvents(EFI_EVENT *SecondReadyToBootEvent) {
  CloseIfOpen(&gSbDriver.PciIoEvent);
  gSbDriver.PciIoRegistration = nullptr;
  CloseIfOpen(&gSbDriver.ReadyToBootEvent);
  CloseIfOpen(SecondReadyToBootEvent);
  CloseIfOpen(&gSbDriver.DeviceListEvent);
  gSbDriver.DeviceListRegistration = nullptr;
}

EFI_STATUS CreateReadyToBootEvent(EFI_EVENT *Event) {
  return gBootServices->CreateEventEx(EVT_NOTIFY_SIGNAL, TPL_NOTIFY, CloseOwnEvent, nullptr,
                                      &gEfiEventReadyToBootGuid, Event);
}

// The PCI I/O notification and the two ready-to-boot events. The second
// ready-to-boot handle is the caller's, so that a later failure can close it.
EFI_STATUS ArmNotifications(EFI_EVENT *SecondReadyToBootEvent) {
  EFI_EVENT Event = nullptr;
  EFI_STATUS Status =
      gBootServices->CreateEvent(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, OnFirstPciIo, nullptr, &Event);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  gSbDriver.PciIoEvent = Event;

  EFI_GUID PciIoGuid = gEfiPciIoProtocolGuid;
  VOID *Registration = nullptr;
  Status = gBootServices->RegisterProtocolNotify(&PciIoGuid, Event, &Registration);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  gSbDriver.PciIoRegistration = Registration;

  Event = nullptr;
  Status = CreateReadyToBootEvent(&Event);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  gSbDriver.ReadyToBootEvent = Event;

  Event = nullptr;
  Status = CreateReadyToBootEvent(&Event);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  *SecondReadyToBootEvent = Event;
  return EFI_SUCCESS;
}

// Publishes the device list now when its consumer is there, otherwise arms
// publication for when it is installed.
EFI_STATUS StartDeviceList() {
  EFI_GUID DeviceListGuid = gDeviceListProtocolGuid;
  VOID *Interface = nullptr;
  EFI_STATUS Status = gBootServices->LocateProtocol(&DeviceListGuid, nullptr, &Interface);
  if (!EFI_ERROR(Status)) {
    PublishDeviceList(nullptr, nullptr);
    return Status;
  }
  return CreateProtocolNotify(&gDeviceListProtocolGuid, PublishDeviceList,
                              &gSbDriver.DeviceListEvent, &gSbDriver.DeviceListRegistration);
}

}  // namespace

extern "C" EFI_STATUS EFIAPI DriverEntry(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable) {
  gSystemTable = SystemTable;
  gBootServices = SystemTable->BootServices;
  gRuntimeServices = SystemTable->RuntimeServices;
  return SbPlatformInit(ImageHandle, SystemTable);
}

EFI_STATUS SbPlatformInit(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable) {
  (VOID) SystemTable;
  if (!TextEqual(CurrentBoardName(), kServedBoardName)) {
    return EFI_SUCCESS;
  }

  (VOID) ReportSbInitProgress();

  // Everything after this point reads the record, so without it there is
  // nothing sound left to do.
  SbBoardConfig *Config = static_cast<SbBoardConfig *>(PoolAlloc(sizeof(SbBoardConfig)));
  if (Config == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  gSbDriver.BoardConfig = Config;
  ApplyBoardSetup();

  EFI_EVENT SecondReadyToBootEvent = nullptr;
  EFI_STATUS Status = ArmNotifications(&SecondReadyToBootEvent);
  if (EFI_ERROR(Status)) {
    CloseSequenceEvents(&SecondReadyToBootEvent);
    return Status;
  }

  (VOID) ReserveMmioWindows(ImageHandle);
  DisableUsbPorts();

  Status = StartDeviceList();
  if (EFI_ERROR(Status)) {
    CloseSequenceEvents(&SecondReadyToBootEvent);
  }
  return Status;
}
