// The records of the Microsoft PE/COFF image format that the loader reads,
// as the UEFI specification uses the format for its images: the MS-DOS
// header (its signature and the offset of the PE signature), the PE
// signature with the COFF file header, the PE32+ optional header and its
// data directories, the section table, and the base relocation blocks.
// Every field sits where the format puts it; the images are little-endian,
// as is the x86-64 host that runs them, so a record is read with one copy.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

namespace sim {

static_assert(std::endian::native == std::endian::little);

inline constexpr uint16_t kDosMagic = 0x5A4D;         // "MZ"
inline constexpr uint32_t kPeSignature = 0x00004550;  // "PE\0\0"
inline constexpr uint16_t kMachineX64 = 0x8664;
inline constexpr uint16_t kPe32PlusMagic = 0x20B;
inline constexpr uint16_t kSubsystemBootServiceDriver = 11;

// Only the first and the last field of the MS-DOS header matter to a PE
// loader; the bytes between belong to the DOS stub.
struct PeDosHeader {
  uint16_t Magic;
  uint8_t DosFields[58];
  uint32_t PeHeaderOffset;  // file offset of the PE signature
};
static_assert(offsetof(PeDosHeader, Magic) == 0);
static_assert(offsetof(PeDosHeader, DosFields) == 2);
static_assert(offsetof(PeDosHeader, PeHeaderOffset) == 0x3C);
static_assert(sizeof(PeDosHeader) == 64);

struct CoffFileHeader {
  uint16_t Machine;
  uint16_t NumberOfSections;
  uint32_t TimeDateStamp;
  uint32_t PointerToSymbolTable;
  uint32_t NumberOfSymbols;
  uint16_t SizeOfOptionalHeader;
  uint16_t Characteristics;
};
static_assert(offsetof(CoffFileHeader, Machine) == 0);
static_assert(offsetof(CoffFileHeader, NumberOfSections) == 2);
static_assert(offsetof(CoffFileHeader, TimeDateStamp) == 4);
static_assert(offsetof(CoffFileHeader, PointerToSymbolTable) == 8);
static_assert(offsetof(CoffFileHeader, NumberOfSymbols) == 12);
static_assert(offsetof(CoffFileHeader, SizeOfOptionalHeader) == 16);
static_assert(offsetof(CoffFileHeader, Characteristics) == 18);
static_assert(sizeof(CoffFileHeader) == 20);

// The PE signature and the COFF file header after it; the optional header
// follows at once.
struct PeHeader {
  uint32_t Signature;
  CoffFileHeader File;
};
static_assert(offsetof(PeHeader, Signature) == 0);
static_assert(offsetof(PeHeader, File) == 4);
static_assert(sizeof(PeHeader) == 24);

struct PeDataDirectory {
  uint32_t VirtualAddress;
  uint32_t Size;
};
static_assert(offsetof(PeDataDirectory, VirtualAddress) == 0);
static_assert(offsetof(PeDataDirectory, Size) == 4);
static_assert(sizeof(PeDataDirectory) == 8);

// Position of the base relocation table among the data directories.
inline constexpr size_t kBaseRelocationDirectory = 5;

// The fixed part of the PE32+ optional header, up to NumberOfRvaAndSizes;
// that many data directories follow it.
struct Pe32PlusOptionalHeader {
  uint16_t Magic;
  uint8_t MajorLinkerVersion;
  uint8_t MinorLinkerVersion;
  uint32_t SizeOfCode;
  uint32_t SizeOfInitializedData;
  uint32_t SizeOfUninitializedData;
  uint32_t AddressOfEntryPoint;
  uint32_t BaseOfCode;
  uint64_t ImageBase;
  uint32_t SectionAlignment;
  uint32_t FileAlignment;
  uint16_t MajorOperatingSystemVersion;
  uint16_t MinorOperatingSystemVersion;
  uint16_t MajorImageVersion;
  uint16_t MinorImageVersion;
  uint16_t MajorSubsystemVersion;
  uint16_t MinorSubsystemVersion;
  uint32_t Win32VersionValue;
  uint32_t SizeOfImage;
  uint32_t SizeOfHeaders;
  uint32_t CheckSum;
  uint16_t Subsystem;
  uint16_t DllCharacteristics;
  uint64_t SizeOfStackReserve;
  uint64_t SizeOfStackCommit;
  uint64_t SizeOfHeapReserve;
  uint64_t SizeOfHeapCommit;
  uint32_t LoaderFlags;
  uint32_t NumberOfRvaAndSizes;
};
static_assert(offsetof(Pe32PlusOptionalHeader, Magic) == 0);
static_assert(offsetof(Pe32PlusOptionalHeader, MajorLinkerVersion) == 2);
static_assert(offsetof(Pe32PlusOptionalHeader, MinorLinkerVersion) == 3);
static_assert(offsetof(Pe32PlusOptionalHeader, SizeOfCode) == 4);
static_assert(offsetof(Pe32PlusOptionalHeader, SizeOfInitializedData) == 8);
static_assert(offsetof(Pe32PlusOptionalHeader, SizeOfUninitializedData) == 12);
static_assert(offsetof(Pe32PlusOptionalHeader, AddressOfEntryPoint) == 16);
static_assert(offsetof(Pe32PlusOptionalHeader, BaseOfCode) == 20);
static_assert(offsetof(Pe32PlusOptionalHeader, ImageBase) == 24);
static_assert(offsetof(Pe32PlusOptionalHeader, SectionAlignment) == 32);
static_assert(offsetof(Pe32PlusOptionalHeader, FileAlignment) == 36);
static_assert(offsetof(Pe32PlusOptionalHeader, MajorOperatingSystemVersion) == 40);
static_assert(offsetof(Pe32PlusOptionalHeader, MinorOperatingSystemVersion) == 42);
static_assert(offsetof(Pe32PlusOptionalHeader, MajorImageVersion) == 44);
static_assert(offsetof(Pe32PlusOptionalHeader, MinorImageVersion) == 46);
static_assert(offsetof(Pe32PlusOptionalHeader, MajorSubsystemVersion) == 48);
static_assert(offsetof(Pe32PlusOptionalHeader, MinorSubsystemVersion) == 50);
static_assert(offsetof(Pe32PlusOptionalHeader, Win32VersionValue) == 52);
static_assert(offsetof(Pe32PlusOptionalHeader, SizeOfImage) == 56);
static_assert(offsetof(Pe32PlusOptionalHeader, SizeOfHeaders) == 60);
static_assert(offsetof(Pe32PlusOptionalHeader, CheckSum) == 64);
static_assert(offsetof(Pe32PlusOptionalHeader, Subsystem) == 68);
static_assert(offsetof(Pe32PlusOptionalHeader, DllCharacteristics) == 70);
static_assert(offsetof(Pe32PlusOptionalHeader, SizeOfStackReserve) == 72);
static_assert(offsetof(Pe32PlusOptionalHeader, SizeOfStackCommit) == 80);
static_assert(offsetof(Pe32PlusOptionalHeader, SizeOfHeapReserve) == 88);
static_assert(offsetof(Pe32PlusOptionalHeader, SizeOfHeapCommit) == 96);
static_assert(offsetof(Pe32PlusOptionalHeader, LoaderFlags) == 104);
static_assert(offsetof(Pe32PlusOptionalHeader, NumberOfRvaAndSizes) == 108);
static_assert(sizeof(Pe32PlusOptionalHeader) == 112);

inline constexpr uint32_t kSectionMemExecute = 0x20000000;
inline constexpr uint32_t kSectionMemRead = 0x40000000;
inline constexpr uint32_t kSectionMemWrite = 0x80000000;

struct PeSectionHeader {
  char Name[8];  // NUL-padded, not terminated when all eight are used
  uint32_t VirtualSize;
  uint32_t VirtualAddress;
  uint32_t SizeOfRawData;
  uint32_t PointerToRawData;
  uint32_t PointerToRelocations;
  uint32_t PointerToLinenumbers;
  uint16_t NumberOfRelocations;
  uint16_t NumberOfLinenumbers;
  uint32_t Characteristics;
};
static_assert(offsetof(PeSectionHeader, Name) == 0);
static_assert(offsetof(PeSectionHeader, VirtualSize) == 8);
static_assert(offsetof(PeSectionHeader, VirtualAddress) == 12);
static_assert(offsetof(PeSectionHeader, SizeOfRawData) == 16);
static_assert(offsetof(PeSectionHeader, PointerToRawData) == 20);
static_assert(offsetof(PeSectionHeader, PointerToRelocations) == 24);
static_assert(offsetof(PeSectionHeader, PointerToLinenumbers) == 28);
static_assert(offsetof(PeSectionHeader, NumberOfRelocations) == 32);
static_assert(offsetof(PeSectionHeader, NumberOfLinenumbers) == 34);
static_assert(offsetof(PeSectionHeader, Characteristics) == 36);
static_assert(sizeof(PeSectionHeader) == 40);

// One block of the base relocation table: the fixups of one 4 KiB page.
// BlockSize counts this header and the 16-bit entries after it, each a
// type in its top four bits and an offset into the page in the rest.
struct PeBaseRelocationBlock {
  uint32_t PageRva;
  uint32_t BlockSize;
};
static_assert(offsetof(PeBaseRelocationBlock, PageRva) == 0);
static_assert(offsetof(PeBaseRelocationBlock, BlockSize) == 4);
static_assert(sizeof(PeBaseRelocationBlock) == 8);

using PeRelocationEntry = uint16_t;
inline constexpr unsigned kRelocationAbsolute = 0;  // padding, no fixup
inline constexpr unsigned kRelocationDir64 = 10;    // add the load delta to 64 bits

inline constexpr unsigned RelocationType(PeRelocationEntry Entry) {
  return Entry >> 12;
}
inline constexpr unsigned RelocationOffset(PeRelocationEntry Entry) {
  return Entry & 0xFFFu;
}

}  // namespace sim
