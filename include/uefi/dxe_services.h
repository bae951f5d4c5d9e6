// EFI_DXE_SERVICES and the GCD records (PI 1.x, volume 2, "DXE Services
// Table"), full member order.
#pragma once

#include <stddef.h>

#include "uefi/base_types.h"
#include "uefi/guid.h"
#include "uefi/table_header.h"

// Lays out the firmware's DXE services table and the values its calls exchange, so that a pointer
// to the table can be used directly. The enums choose a kind of space and a search policy, the two
// descriptors receive the answers of the descriptor calls, and the function pointer types give a
// signature to some table members, while the others are untyped pointers that hold their slots.
// Values and member order are a binary contract with the firmware and can't be rearranged.
enum EFI_GCD_MEMORY_TYPE : UINT32 {
  EfiGcdMemoryTypeNonExistent = 0,
  EfiGcdMemoryTypeReserved = 1,
  EfiGcdMemoryTypeSystemMemory = 2,
  EfiGcdMemoryTypeMemoryMappedIo = 3,
  EfiGcdMemoryTypePersistent = 4,
  EfiGcdMemoryTypeMoreReliable = 5,
  EfiGcdMemoryTypeUnaccepted = 6,
  // One past the last type, for range checks and array sizes; it isn't a type to pass to a call.
  EfiGcdMemoryTypeMaximum = 7,
};

// Numbered separately from the memory types: 2 is I/O space here but system memory there, so the
// values can't be exchanged.
enum EFI_GCD_IO_TYPE : UINT32 {
  EfiGcdIoTypeNonExistent = 0,
  EfiGcdIoTypeReserved = 1,
  EfiGcdIoTypeIo = 2,
  EfiGcdIoTypeMaximum = 3,
};

// Decides how an allocation call treats the address behind its BaseAddress argument. The "any"
// searches only write it, the "max address" searches first read it as an upper limit, and
// EfiGcdAllocateAddress reads it as the exact base wanted.
enum EFI_GCD_ALLOCATE_TYPE : UINT32 {
  EfiGcdAllocateAnySearchBottomUp = 0,
  EfiGcdAllocateMaxAddressSearchBottomUp = 1,
  EfiGcdAllocateAddress = 2,
  EfiGcdAllocateAnySearchTopDown = 3,
  EfiGcdAllocateMaxAddressSearchTopDown = 4,
  EfiGcdMaxAllocateType = 5,
};

// The enums cross the firmware call boundary and are stored in descriptors, so their width must
// stay at 4 bytes. The UINT32 base fixes it, and these checks catch its removal wherever the
// default differs.
static_assert(sizeof(EFI_GCD_MEMORY_TYPE) == 4);
static_assert(sizeof(EFI_GCD_IO_TYPE) == 4);
static_assert(sizeof(EFI_GCD_ALLOCATE_TYPE) == 4);

// One region of the memory space map, covering BaseAddress up to but not including BaseAddress +
// Length. A base of 0x100000 with a length of 0x1000 ends at 0x100FFF.
struct EFI_GCD_MEMORY_SPACE_DESCRIPTOR {
  EFI_PHYSICAL_ADDRESS BaseAddress;
  UINT64 Length;
  // The set of attributes the region can support, whereas Attributes holds those in force now. A
  // bit has to be present here before it can be set there.
  UINT64 Capabilities;
  UINT64 Attributes;
  // Four bytes at 0x20, then 4 bytes of compiler padding, because the handle after it needs 8-byte
  // alignment and so starts at 0x28. Unlike the device path records, this struct relies on natural
  // alignment and must not be packed.
  EFI_GCD_MEMORY_TYPE GcdMemoryType;
  EFI_HANDLE ImageHandle;
  EFI_HANDLE DeviceHandle;
};

static_assert(offsetof(EFI_GCD_MEMORY_SPACE_DESCRIPTOR, BaseAddress) == 0x00);
static_assert(offsetof(EFI_GCD_MEMORY_SPACE_DESCRIPTOR, Length) == 0x08);
static_assert(offsetof(EFI_GCD_MEMORY_SPACE_DESCRIPTOR, Capabilities) == 0x10);
static_assert(offsetof(EFI_GCD_MEMORY_SPACE_DESCRIPTOR, Attributes) == 0x18);
static_assert(offsetof(EFI_GCD_MEMORY_SPACE_DESCRIPTOR, GcdMemoryType) == 0x20);
static_assert(offsetof(EFI_GCD_MEMORY_SPACE_DESCRIPTOR, ImageHandle) == 0x28);
static_assert(offsetof(EFI_GCD_MEMORY_SPACE_DESCRIPTOR, DeviceHandle) == 0x30);
static_assert(sizeof(EFI_GCD_MEMORY_SPACE_DESCRIPTOR) == 56);

// Has no capability or attribute masks, so the type sits at 0x10 instead of 0x20 and the record is
// 16 bytes shorter than the memory one. Padding again follows the 4-byte type.
struct EFI_GCD_IO_SPACE_DESCRIPTOR {
  EFI_PHYSICAL_ADDRESS BaseAddress;
  UINT64 Length;
  EFI_GCD_IO_TYPE GcdIoType;
  EFI_HANDLE ImageHandle;
  EFI_HANDLE DeviceHandle;
};

static_assert(offsetof(EFI_GCD_IO_SPACE_DESCRIPTOR, BaseAddress) == 0x00);
static_assert(offsetof(EFI_GCD_IO_SPACE_DESCRIPTOR, Length) == 0x08);
static_assert(offsetof(EFI_GCD_IO_SPACE_DESCRIPTOR, GcdIoType) == 0x10);
static_assert(offsetof(EFI_GCD_IO_SPACE_DESCRIPTOR, ImageHandle) == 0x18);
static_assert(offsetof(EFI_GCD_IO_SPACE_DESCRIPTOR, DeviceHandle) == 0x20);
static_assert(sizeof(EFI_GCD_IO_SPACE_DESCRIPTOR) == 40);

typedef EFI_STATUS(EFIAPI *EFI_ADD_MEMORY_SPACE)(EFI_GCD_MEMORY_TYPE GcdMemoryType,
                                                 EFI_PHYSICAL_ADDRESS BaseAddress, UINT64 Length,
                                                 UINT64 Capabilities);
// BaseAddress is both input and output, so it must be set before the call for the address-limited
// and exact-address types. Alignment is a power-of-two exponent, not a byte count: 12 asks for 4
// KiB alignment.
typedef EFI_STATUS(EFIAPI *EFI_ALLOCATE_MEMORY_SPACE)(EFI_GCD_ALLOCATE_TYPE GcdAllocateType,
                                                      EFI_GCD_MEMORY_TYPE GcdMemoryType,
                                                      UINTN Alignment, UINT64 Length,
                                                      EFI_PHYSICAL_ADDRESS *BaseAddress,
                                                      EFI_HANDLE ImageHandle,
                                                      EFI_HANDLE DeviceHandle);
// The caller provides the descriptor storage. Its contents should be used only after the returned
// status has been checked.
typedef EFI_STATUS(EFIAPI *EFI_GET_MEMORY_SPACE_DESCRIPTOR)(
    EFI_PHYSICAL_ADDRESS BaseAddress, EFI_GCD_MEMORY_SPACE_DESCRIPTOR *Descriptor);
// Attributes is the complete new mask, not bits to add. To change one bit, read the current
// descriptor first and carry the other bits over.
typedef EFI_STATUS(EFIAPI *EFI_SET_MEMORY_SPACE_ATTRIBUTES)(EFI_PHYSICAL_ADDRESS BaseAddress,
                                                            UINT64 Length, UINT64 Attributes);
// Takes no capabilities argument, unlike its memory counterpart, since I/O space carries no
// attributes.
typedef EFI_STATUS(EFIAPI *EFI_ADD_IO_SPACE)(EFI_GCD_IO_TYPE GcdIoType,
                                             EFI_PHYSICAL_ADDRESS BaseAddress, UINT64 Length);
// Follows the same rules for Alignment and BaseAddress as the memory allocation, with an I/O type
// in place of the memory type.
typedef EFI_STATUS(EFIAPI *EFI_ALLOCATE_IO_SPACE)(EFI_GCD_ALLOCATE_TYPE GcdAllocateType,
                                                  EFI_GCD_IO_TYPE GcdIoType, UINTN Alignment,
                                                  UINT64 Length, EFI_PHYSICAL_ADDRESS *BaseAddress,
                                                  EFI_HANDLE ImageHandle, EFI_HANDLE DeviceHandle);
typedef EFI_STATUS(EFIAPI *EFI_GET_IO_SPACE_DESCRIPTOR)(EFI_PHYSICAL_ADDRESS BaseAddress,
                                                        EFI_GCD_IO_SPACE_DESCRIPTOR *Descriptor);

// Reached through a pointer that the firmware publishes, so each member must stay in its slot.
// Members typed VOID * have the same width as a function pointer; giving one its real signature
// makes it callable without moving the others.
struct EFI_DXE_SERVICES {
  EFI_TABLE_HEADER Hdr;
  // Global coherency domain services
  EFI_ADD_MEMORY_SPACE AddMemorySpace;
  EFI_ALLOCATE_MEMORY_SPACE AllocateMemorySpace;
  VOID *FreeMemorySpace;
  VOID *RemoveMemorySpace;
  EFI_GET_MEMORY_SPACE_DESCRIPTOR GetMemorySpaceDescriptor;
  EFI_SET_MEMORY_SPACE_ATTRIBUTES SetMemorySpaceAttributes;
  VOID *GetMemorySpaceMap;
  EFI_ADD_IO_SPACE AddIoSpace;
  EFI_ALLOCATE_IO_SPACE AllocateIoSpace;
  VOID *FreeIoSpace;
  VOID *RemoveIoSpace;
  EFI_GET_IO_SPACE_DESCRIPTOR GetIoSpaceDescriptor;
  VOID *GetIoSpaceMap;
  // Dispatcher services
  VOID *Dispatch;
  VOID *Schedule;
  VOID *Trust;
  // Service to process a single firmware volume found in a capsule
  VOID *ProcessFirmwareVolume;
  // Extension to the GCD memory services
  VOID *SetMemorySpaceCapabilities;
};

// The header takes 0x18 bytes and each member after it takes 8, so the offset is 0x18 + 8 * index.
// With 18 members the table ends at 0x18 + 0x90 = 0xA8.
static_assert(offsetof(EFI_DXE_SERVICES, AddMemorySpace) == 0x18);
static_assert(offsetof(EFI_DXE_SERVICES, AllocateMemorySpace) == 0x20);
static_assert(offsetof(EFI_DXE_SERVICES, FreeMemorySpace) == 0x28);
static_assert(offsetof(EFI_DXE_SERVICES, RemoveMemorySpace) == 0x30);
static_assert(offsetof(EFI_DXE_SERVICES, GetMemorySpaceDescriptor) == 0x38);
static_assert(offsetof(EFI_DXE_SERVICES, SetMemorySpaceAttributes) == 0x40);
static_assert(offsetof(EFI_DXE_SERVICES, GetMemorySpaceMap) == 0x48);
static_assert(offsetof(EFI_DXE_SERVICES, AddIoSpace) == 0x50);
static_assert(offsetof(EFI_DXE_SERVICES, AllocateIoSpace) == 0x58);
static_assert(offsetof(EFI_DXE_SERVICES, FreeIoSpace) == 0x60);
static_assert(offsetof(EFI_DXE_SERVICES, RemoveIoSpace) == 0x68);
static_assert(offsetof(EFI_DXE_SERVICES, GetIoSpaceDescriptor) == 0x70);
static_assert(offsetof(EFI_DXE_SERVICES, GetIoSpaceMap) == 0x78);
static_assert(offsetof(EFI_DXE_SERVICES, Dispatch) == 0x80);
static_assert(offsetof(EFI_DXE_SERVICES, Schedule) == 0x88);
static_assert(offsetof(EFI_DXE_SERVICES, Trust) == 0x90);
static_assert(offsetof(EFI_DXE_SERVICES, ProcessFirmwareVolume) == 0x98);
static_assert(offsetof(EFI_DXE_SERVICES, SetMemorySpaceCapabilities) == 0xA0);
static_assert(sizeof(EFI_DXE_SERVICES) == 0xA8);

// {05AD34BA-6F02-4214-952E-4DA0398E2BB9}: the DXE services table in the
// system table's configuration table.
constexpr EFI_GUID gEfiDxeServicesTableGuid = {
    0x05AD34BA, 0x6F02, 0x4214, {0x95, 0x2E, 0x4D, 0xA0, 0x39, 0x8E, 0x2B, 0xB9}};
