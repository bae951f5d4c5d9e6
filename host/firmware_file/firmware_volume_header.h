// EFI_FIRMWARE_VOLUME_HEADER and its block map (PI volume 3, "Firmware
// Volume Header"), the attribute bits this code reads or writes, and the
// file-system GUIDs.
#pragma once

#include <cstddef>

#include "uefi/guid.h"

namespace fwfile {

struct EFI_FV_BLOCK_MAP_ENTRY {
  UINT32 NumBlocks;
  UINT32 Length;
};
static_assert(sizeof(EFI_FV_BLOCK_MAP_ENTRY) == 8);
static_assert(offsetof(EFI_FV_BLOCK_MAP_ENTRY, Length) == 4);

// The fixed part; the block map follows it, ended by a {0, 0} entry.
struct EFI_FIRMWARE_VOLUME_HEADER {
  UINT8 ZeroVector[16];
  EFI_GUID FileSystemGuid;
  UINT64 FvLength;
  UINT32 Signature;
  UINT32 Attributes;
  UINT16 HeaderLength;
  UINT16 Checksum;
  UINT16 ExtHeaderOffset;
  UINT8 Reserved;
  UINT8 Revision;
};
static_assert(sizeof(EFI_FIRMWARE_VOLUME_HEADER) == 0x38);
static_assert(offsetof(EFI_FIRMWARE_VOLUME_HEADER, FileSystemGuid) == 0x10);
static_assert(offsetof(EFI_FIRMWARE_VOLUME_HEADER, FvLength) == 0x20);
static_assert(offsetof(EFI_FIRMWARE_VOLUME_HEADER, Signature) == 0x28);
static_assert(offsetof(EFI_FIRMWARE_VOLUME_HEADER, Attributes) == 0x2C);
static_assert(offsetof(EFI_FIRMWARE_VOLUME_HEADER, HeaderLength) == 0x30);
static_assert(offsetof(EFI_FIRMWARE_VOLUME_HEADER, Checksum) == 0x32);
static_assert(offsetof(EFI_FIRMWARE_VOLUME_HEADER, ExtHeaderOffset) == 0x34);
static_assert(offsetof(EFI_FIRMWARE_VOLUME_HEADER, Reserved) == 0x36);
static_assert(offsetof(EFI_FIRMWARE_VOLUME_HEADER, Revision) == 0x37);

// EFI_FIRMWARE_VOLUME_EXT_HEADER: where ExtHeaderOffset points, if anywhere.
struct EFI_FIRMWARE_VOLUME_EXT_HEADER {
  EFI_GUID FvName;
  UINT32 ExtHeaderSize;
};
static_assert(sizeof(EFI_FIRMWARE_VOLUME_EXT_HEADER) == 20);
static_assert(offsetof(EFI_FIRMWARE_VOLUME_EXT_HEADER, ExtHeaderSize) == 16);

constexpr UINT32 EFI_FVH_SIGNATURE = 0x4856465F;  // "_FVH"
constexpr UINT8 EFI_FVH_REVISION = 2;

// EFI_FVB_ATTRIBUTES_2 bits.
constexpr UINT32 EFI_FVB2_READ_DISABLED_CAP = 0x00000001;
constexpr UINT32 EFI_FVB2_READ_ENABLED_CAP = 0x00000002;
constexpr UINT32 EFI_FVB2_READ_STATUS = 0x00000004;
constexpr UINT32 EFI_FVB2_WRITE_DISABLED_CAP = 0x00000008;
constexpr UINT32 EFI_FVB2_WRITE_ENABLED_CAP = 0x00000010;
constexpr UINT32 EFI_FVB2_WRITE_STATUS = 0x00000020;
constexpr UINT32 EFI_FVB2_LOCK_CAP = 0x00000040;
constexpr UINT32 EFI_FVB2_LOCK_STATUS = 0x00000080;
constexpr UINT32 EFI_FVB2_STICKY_WRITE = 0x00000200;
constexpr UINT32 EFI_FVB2_MEMORY_MAPPED = 0x00000400;
constexpr UINT32 EFI_FVB2_ERASE_POLARITY = 0x00000800;
constexpr UINT32 EFI_FVB2_READ_LOCK_CAP = 0x00001000;
constexpr UINT32 EFI_FVB2_READ_LOCK_STATUS = 0x00002000;
constexpr UINT32 EFI_FVB2_WRITE_LOCK_CAP = 0x00004000;
constexpr UINT32 EFI_FVB2_WRITE_LOCK_STATUS = 0x00008000;
constexpr UINT32 EFI_FVB2_ALIGNMENT = 0x001F0000;  // value k: base aligned to 2^k
constexpr unsigned EFI_FVB2_ALIGNMENT_SHIFT = 16;
constexpr UINT32 EFI_FVB2_WEAK_ALIGNMENT = 0x80000000;

// {8C8CE578-8A3D-4F1C-9935-896185C32DD3}: the FFS2 file system.
constexpr EFI_GUID gEfiFirmwareFileSystem2Guid = {
    0x8C8CE578, 0x8A3D, 0x4F1C, {0x99, 0x35, 0x89, 0x61, 0x85, 0xC3, 0x2D, 0xD3}};
// {5473C07A-3DCB-4DCA-BD6F-1E9689E7349A}: FFS3, which adds files over 16 MiB.
constexpr EFI_GUID gEfiFirmwareFileSystem3Guid = {
    0x5473C07A, 0x3DCB, 0x4DCA, {0xBD, 0x6F, 0x1E, 0x96, 0x89, 0xE7, 0x34, 0x9A}};

// Every file header starts at a multiple of this from the volume base.
constexpr size_t kFileAlignment = 8;

}  // namespace fwfile
