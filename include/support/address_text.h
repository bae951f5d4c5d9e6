// Parsers for the text forms of identifiers in device path parameters. Each
// writes its output only on success, so a failed conversion leaves a
// zero-filled node field zero.
#pragma once

#include "uefi/base_types.h"
#include "uefi/guid.h"

// Length hexadecimal digits of Text to Length / 2 bytes, in text order.
EFI_STATUS HexTextToBytes(CONST CHAR16 *Text, UINT64 Length, UINT8 *Destination,
                          UINT64 DestinationSize);

// 36-character registry form (no braces) to an EFI_GUID.
EFI_STATUS TextToGuid(CONST CHAR16 *Text, EFI_GUID *Guid);

// Dotted-decimal IPv4 address, optional "/prefix", to 4 bytes.
EFI_STATUS TextToIpv4(CONST CHAR16 *Text, UINT8 *Address);

// Colon-hexadecimal IPv6 address, optional "::" and "/prefix", to 16 bytes.
EFI_STATUS TextToIpv6(CONST CHAR16 *Text, UINT8 *Address);
