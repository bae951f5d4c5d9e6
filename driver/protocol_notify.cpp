// Protocol notifications and the self-closing ready-to-boot notification.
#include "driver/protocol_notify.h"

#include "driver/device_list.h"
#include "driver/driver_state.h"
#include "support/firmware_tables.h"

namespace {

BOOLEAN ProtocolInstalled(CONST EFI_GUID *Protocol) {
  EFI_GUID Guid = *Protocol;
  VOID *Interface = nullptr;
  return EFI_ERROR(gBootServices->LocateProtocol(&Guid, nullptr, &Interface)) ? FALSE : TRUE;
}

}  // namespace

EFI_STATUS CreateProtocolNotify(CONST EFI_GUID *Protocol, EFI_EVENT_NOTIFY NotifyFunction,
                                EFI_EVENT *Event, VOID **Registration) {
  EFI_EVENT NewEvent = nullptr;
  EFI_STATUS Status = gBootServices->CreateEvent(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, NotifyFunction,
                                                 nullptr, &NewEvent);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  *Event = NewEvent;
  // Registering does not signal the event, so an instance installed before
  // now does not run the function; callers test for one first.
  EFI_GUID Guid = *Protocol;
  VOID *NewRegistration = nullptr;
  Status = gBootServices->RegisterProtocolNotify(&Guid, NewEvent, &NewRegistration);
  if (!EFI_ERROR(Status)) {
    *Registration = NewRegistration;
  }
  return Status;
}

VOID EFIAPI OnFirstPciIo(EFI_EVENT Event, VOID *Context) {
  (VOID) Context;
  if (ProtocolInstalled(&gAwaitedProtocolGuid)) {
    OnAwaitedProtocol(nullptr, nullptr);
  } else {
    (VOID) CreateProtocolNotify(&gAwaitedProtocolGuid, OnAwaitedProtocol, &gSbDriver.AwaitedEvent,
                                &gSbDriver.AwaitedRegistration);
  }
  if (Event != nullptr) {
    (VOID) gBootServices->CloseEvent(Event);
  }
}

VOID EFIAPI OnAwaitedProtocol(EFI_EVENT Event, VOID *Context) {
  (VOID) Context;
  // Without an instance the event stays armed for the next installation.
  if (ProtocolInstalled(&gAwaitedProtocolGuid) && Event != nullptr) {
    (VOID) gBootServices->CloseEvent(Event);
  }
}

VOID EFIAPI CloseOwnEvent(EFI_EVENT Event, VOID *Context) {
  (VOID) Context;
  (VOID) gBootServices->CloseEvent(Event);
}
