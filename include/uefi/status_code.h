// Status code runtime protocol (PI 1.x, volume 3, "Status Codes").
#pragma once

#include <stddef.h>

#include "uefi/base_types.h"
#include "uefi/guid.h"

typedef UINT32 EFI_STATUS_CODE_TYPE;
typedef UINT32 EFI_STATUS_CODE_VALUE;

// A header for optional extra data, which starts HeaderSize bytes from the record's start. Size
// counts only that data, not these 20 bytes.
struct EFI_STATUS_CODE_DATA {
  UINT16 HeaderSize;
  UINT16 Size;
  EFI_GUID Type;
};
static_assert(sizeof(EFI_STATUS_CODE_DATA) == 20);

// These are numbers, not flags: 3 is a debug code, not progress and error together. Compare for
// equality instead of testing bits.
constexpr EFI_STATUS_CODE_TYPE EFI_PROGRESS_CODE = 0x00000001;
constexpr EFI_STATUS_CODE_TYPE EFI_ERROR_CODE = 0x00000002;
constexpr EFI_STATUS_CODE_TYPE EFI_DEBUG_CODE = 0x00000003;

typedef EFI_STATUS(EFIAPI *EFI_REPORT_STATUS_CODE)(EFI_STATUS_CODE_TYPE Type,
                                                   EFI_STATUS_CODE_VALUE Value, UINT32 Instance,
                                                   CONST EFI_GUID *CallerId,
                                                   CONST EFI_STATUS_CODE_DATA *Data);

// A single-entry protocol, so the function pointer is read straight from the interface's start.
struct EFI_STATUS_CODE_PROTOCOL {
  EFI_REPORT_STATUS_CODE ReportStatusCode;
};
static_assert(offsetof(EFI_STATUS_CODE_PROTOCOL, ReportStatusCode) == 0x00);

// {D2B2B828-0826-48A7-B3DF-983C006024F0}
constexpr EFI_GUID gEfiStatusCodeRuntimeProtocolGuid = {
    0xD2B2B828, 0x0826, 0x48A7, {0xB3, 0xDF, 0x98, 0x3C, 0x00, 0x60, 0x24, 0xF0}};
