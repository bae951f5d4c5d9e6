// Text device path to binary device path conversion.
#pragma once

#include "uefi/base_types.h"
#include "uefi/device_path.h"

// A whole path of one or more instances; null for a null or empty text, when
// pool memory runs out, and when a node text would give a node too long for
// its 16-bit Length: a path is given whole or not at all. The caller releases
// the result with FreePool.
EFI_DEVICE_PATH_PROTOCOL *ConvertTextToDevicePath(CONST CHAR16 *Text);

// One node text; null for a null or empty text, when pool memory runs out,
// when the node would be too long for its 16-bit Length, and when the
// keyword's own rule gives no node ("Dns()"). The caller releases the result
// with FreePool.
EFI_DEVICE_PATH_PROTOCOL *ConvertTextToDeviceNode(CONST CHAR16 *Text);

// Splits off the next comma-separated parameter; never returns null.
CHAR16 *NextParam(CHAR16 **Cursor);

// Decimal, or hexadecimal after a 0x/0X prefix; 0 for empty or non-numeric
// text and for a parameter longer than 1,000,000 characters.
UINT64 ParamToUint(CONST CHAR16 *Text);

// As ParamToUint, stored little-endian at Out, which may be unaligned.
VOID ParamToUint64(CONST CHAR16 *Text, VOID *Out);
