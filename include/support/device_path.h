// The binary device path toolkit. Every path or node returned is a new pool
// buffer owned by the caller; inputs are never changed or released.
#pragma once

#include "uefi/base_types.h"
#include "uefi/device_path.h"

// The end-of-entire-path node, 7F FF 04 00: one constant, read-only copy.
extern CONST EFI_DEVICE_PATH_PROTOCOL kEndEntireDevicePath;
// The end-of-instance node, 7F 01 04 00, between the instances of a path.
extern CONST EFI_DEVICE_PATH_PROTOCOL kEndInstanceDevicePath;

// Little-endian Length of a node header.
UINT16 DevicePathNodeLength(CONST EFI_DEVICE_PATH_PROTOCOL *Node);
VOID SetDevicePathNodeLength(EFI_DEVICE_PATH_PROTOCOL *Node, UINT16 Length);

BOOLEAN DevicePathIsWellFormed(CONST EFI_DEVICE_PATH_PROTOCOL *Path);

// Bytes up to and including the first end-of-entire-path node; 0 for null or
// a path that is not well formed.
UINT64 GetDevicePathSize(CONST EFI_DEVICE_PATH_PROTOCOL *Path);

// New zero-filled node of Length bytes with its header set; null for a
// Length below 4 or when the pool is exhausted.
EFI_DEVICE_PATH_PROTOCOL *CreateDeviceNode(UINT8 Type, UINT8 SubType, UINT16 Length);

EFI_DEVICE_PATH_PROTOCOL *AppendDevicePath(CONST EFI_DEVICE_PATH_PROTOCOL *First,
                                           CONST EFI_DEVICE_PATH_PROTOCOL *Second);

EFI_DEVICE_PATH_PROTOCOL *AppendDeviceNode(CONST EFI_DEVICE_PATH_PROTOCOL *Path,
                                           CONST EFI_DEVICE_PATH_PROTOCOL *Node);
