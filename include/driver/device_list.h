// Device list publication and the driver's protocol notifications.
#pragma once

#include "uefi/uefi.h"

VOID EFIAPI PublishDeviceList(EFI_EVENT Event, VOID *Context);
VOID EFIAPI OnFirstPciIo(EFI_EVENT Event, VOID *Context);
VOID EFIAPI OnAwaitedProtocol(EFI_EVENT Event, VOID *Context);
VOID EFIAPI CloseOwnEvent(EFI_EVENT Event, VOID *Context);
