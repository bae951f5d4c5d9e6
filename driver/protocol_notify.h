// Arming of a protocol notification, shared by the sequence and the
// notification functions.
#pragma once

#include "uefi/uefi.h"

EFI_STATUS CreateProtocolNotify(CONST EFI_GUID *Protocol, EFI_EVENT_NOTIFY NotifyFunction,
                                EFI_EVENT *Event, VOID **Registration);
