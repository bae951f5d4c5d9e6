// PCD_PROTOCOL (PI 1.x, volume 3, "PCD Protocol"): token-number access to
// platform configuration data. Only GetPtr is called; the member order up to
// it is what fixes its offset.
#pragma once

#include <stddef.h>

#include "uefi/base_types.h"
#include "uefi/guid.h"

typedef VOID *(EFIAPI *PCD_PROTOCOL_GET_POINTER)(UINTN TokenNumber);

struct PCD_PROTOCOL {
  VOID *SetSku;
  VOID *Get8;
  VOID *Get16;
  VOID *Get32;
  VOID *Get64;
  PCD_PROTOCOL_GET_POINTER GetPtr;
  VOID *GetBool;
  VOID *GetSize;
  VOID *Get8Ex;
  VOID *Get16Ex;
  VOID *Get32Ex;
  VOID *Get64Ex;
  VOID *GetPtrEx;
  VOID *GetBoolEx;
  VOID *GetSizeEx;
  VOID *Set8;
  VOID *Set16;
  VOID *Set32;
  VOID *Set64;
  VOID *SetPtr;
  VOID *SetBool;
  VOID *Set8Ex;
  VOID *Set16Ex;
  VOID *Set32Ex;
  VOID *Set64Ex;
  VOID *SetPtrEx;
  VOID *SetBoolEx;
  VOID *CallbackOnSet;
  VOID *CancelCallback;
  VOID *GetNextToken;
  VOID *GetNextTokenSpace;
};

static_assert(offsetof(PCD_PROTOCOL, GetPtr) == 0x28);

// {11B34006-D85B-4D0A-A290-D5A571310EF7}
constexpr EFI_GUID gPcdProtocolGuid = {
    0x11B34006, 0xD85B, 0x4D0A, {0xA2, 0x90, 0xD5, 0xA5, 0x71, 0x31, 0x0E, 0xF7}};
