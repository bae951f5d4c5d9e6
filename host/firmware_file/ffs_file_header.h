// EFI_FFS_FILE_HEADER and EFI_FFS_FILE_HEADER2 (PI volume 3, "Firmware File
// System"), with the attribute and state bits.
#pragma once

#include <cstddef>

#include "uefi/guid.h"

namespace fwfile {

struct EFI_FFS_FILE_HEADER {
  EFI_GUID Name;
  UINT8 HeaderChecksum;  // IntegrityCheck.Checksum.Header
  UINT8 FileChecksum;    // IntegrityCheck.Checksum.File
  UINT8 Type;
  UINT8 Attributes;
  UINT8 Size[3];  // 24-bit little-endian, header included
  UINT8 State;
};
static_assert(sizeof(EFI_FFS_FILE_HEADER) == 24);
static_assert(offsetof(EFI_FFS_FILE_HEADER, HeaderChecksum) == 0x10);
static_assert(offsetof(EFI_FFS_FILE_HEADER, FileChecksum) == 0x11);
static_assert(offsetof(EFI_FFS_FILE_HEADER, Type) == 0x12);
static_assert(offsetof(EFI_FFS_FILE_HEADER, Attributes) == 0x13);
static_assert(offsetof(EFI_FFS_FILE_HEADER, Size) == 0x14);
static_assert(offsetof(EFI_FFS_FILE_HEADER, State) == 0x17);

// With FFS_ATTRIB_LARGE_FILE, Size is 0 and ExtendedSize holds the size.
struct EFI_FFS_FILE_HEADER2 {
  EFI_FFS_FILE_HEADER Common;
  UINT64 ExtendedSize;
};
static_assert(sizeof(EFI_FFS_FILE_HEADER2) == 32);
static_assert(offsetof(EFI_FFS_FILE_HEADER2, ExtendedSize) == 0x18);

constexpr UINT8 FFS_ATTRIB_LARGE_FILE = 0x01;
constexpr UINT8 FFS_ATTRIB_DATA_ALIGNMENT_2 = 0x02;
constexpr UINT8 FFS_ATTRIB_FIXED = 0x04;
constexpr UINT8 FFS_ATTRIB_DATA_ALIGNMENT = 0x38;
constexpr UINT8 FFS_ATTRIB_CHECKSUM = 0x40;

// The file checksum of a file without FFS_ATTRIB_CHECKSUM.
constexpr UINT8 FFS_FIXED_CHECKSUM = 0xAA;

// State bits as defined for erase polarity 0; with polarity 1 the stored
// byte is their complement.
constexpr UINT8 EFI_FILE_HEADER_CONSTRUCTION = 0x01;
constexpr UINT8 EFI_FILE_HEADER_VALID = 0x02;
constexpr UINT8 EFI_FILE_DATA_VALID = 0x04;
constexpr UINT8 EFI_FILE_MARKED_FOR_UPDATE = 0x08;
constexpr UINT8 EFI_FILE_DELETED = 0x10;
constexpr UINT8 EFI_FILE_HEADER_INVALID = 0x20;

// A complete, valid file.
constexpr UINT8 kFileStateValid =
    EFI_FILE_HEADER_CONSTRUCTION | EFI_FILE_HEADER_VALID | EFI_FILE_DATA_VALID;

// Largest size the 24-bit Size field holds.
constexpr size_t kMaxFfs2FileSize = 0xFFFFFF;

}  // namespace fwfile
