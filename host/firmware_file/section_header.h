// EFI_COMMON_SECTION_HEADER and the headers of the sections with more than
// a type and size (PI volume 3, "Firmware File Sections").
#pragma once

#include <cstddef>

#include "uefi/guid.h"

namespace fwfile {

struct EFI_COMMON_SECTION_HEADER {
  UINT8 Size[3];  // 24-bit little-endian, header included; 0xFFFFFF: see HEADER2
  UINT8 Type;
};
static_assert(sizeof(EFI_COMMON_SECTION_HEADER) == 4);
static_assert(offsetof(EFI_COMMON_SECTION_HEADER, Type) == 3);

struct EFI_COMMON_SECTION_HEADER2 {
  EFI_COMMON_SECTION_HEADER Common;
  UINT32 ExtendedSize;
};
static_assert(sizeof(EFI_COMMON_SECTION_HEADER2) == 8);
static_assert(offsetof(EFI_COMMON_SECTION_HEADER2, ExtendedSize) == 4);

// The Size value that says ExtendedSize holds the size.
constexpr UINT32 kSectionSizeInExtendedField = 0xFFFFFF;

// EFI_GUID_DEFINED_SECTION, after the common header.
struct EFI_GUID_DEFINED_SECTION_FIELDS {
  EFI_GUID SectionDefinitionGuid;
  UINT16 DataOffset;  // from the start of the section header
  UINT16 Attributes;
};
static_assert(sizeof(EFI_GUID_DEFINED_SECTION_FIELDS) == 20);
static_assert(offsetof(EFI_GUID_DEFINED_SECTION_FIELDS, DataOffset) == 16);
static_assert(offsetof(EFI_GUID_DEFINED_SECTION_FIELDS, Attributes) == 18);

constexpr UINT16 EFI_GUIDED_SECTION_PROCESSING_REQUIRED = 0x01;
constexpr UINT16 EFI_GUIDED_SECTION_AUTH_STATUS_VALID = 0x02;

// EFI_COMPRESSION_SECTION, after the common header (5 bytes, unaligned).
constexpr size_t kCompressionFieldsSize = 5;
constexpr UINT8 EFI_NOT_COMPRESSED = 0x00;
constexpr UINT8 EFI_STANDARD_COMPRESSION = 0x01;

// EFI_VERSION_SECTION: UINT16 BuildNumber, then the CHAR16 text.
constexpr size_t kVersionBuildNumberSize = 2;

// Every section starts at a multiple of this from its stream's start.
constexpr size_t kSectionAlignment = 4;

// {EE4E5898-3914-4259-9D6E-DC7BD79403CF}: LZMA-compressed GUID-defined
// section, its data an LZMA "alone" stream.
constexpr EFI_GUID gLzmaCustomDecompressGuid = {
    0xEE4E5898, 0x3914, 0x4259, {0x9D, 0x6E, 0xDC, 0x7B, 0xD7, 0x94, 0x03, 0xCF}};

}  // namespace fwfile
