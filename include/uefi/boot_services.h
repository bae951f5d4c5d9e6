// EFI_BOOT_SERVICES (UEFI 2.x, "Boot Services"), full member order. Members
// that neither this firmware calls nor the simulated firmware serves are
// untyped slots; the offset asserts below pin every member, so a missing or
// swapped slot fails the build.
#pragma once

#include <stddef.h>

#include "uefi/base_types.h"
#include "uefi/guid.h"
#include "uefi/memory.h"
#include "uefi/table_header.h"

// Event types and task priority levels.
constexpr UINT32 EVT_TIMER = 0x80000000;
// Event types are bits to be combined with OR. This one marks an event that must stay usable after
// ExitBootServices, so its notification function and context have to lie in runtime memory.
constexpr UINT32 EVT_RUNTIME = 0x40000000;
// Queues the notification function when the event is checked or waited on while not signaled. It
// cannot be combined with EVT_NOTIFY_SIGNAL in one event.
constexpr UINT32 EVT_NOTIFY_WAIT = 0x00000100;
// Queues the notification function each time the event goes to the signaled state, which is the
// form that protocol notifications rely on.
constexpr UINT32 EVT_NOTIFY_SIGNAL = 0x00000200;

// A larger number preempts a smaller one: a TPL_NOTIFY function can interrupt code at
// TPL_CALLBACK, but another TPL_CALLBACK function has to wait until that code is done.
constexpr EFI_TPL TPL_APPLICATION = 4;
constexpr EFI_TPL TPL_CALLBACK = 8;
constexpr EFI_TPL TPL_NOTIFY = 16;
constexpr EFI_TPL TPL_HIGH_LEVEL = 31;

// The fixed UINT32 base keeps the argument at the four bytes that the firmware's interface
// expects, whatever the enumerators are.
enum EFI_INTERFACE_TYPE : UINT32 { EFI_NATIVE_INTERFACE = 0 };
static_assert(sizeof(EFI_INTERFACE_TYPE) == 4);

// The firmware makes this call, so a handler must carry EFIAPI; with the compiler's default
// convention it could look for Event and Context in the wrong registers. Context is the pointer
// given when the event was created.
typedef VOID(EFIAPI *EFI_EVENT_NOTIFY)(EFI_EVENT Event, VOID *Context);

typedef EFI_TPL(EFIAPI *EFI_RAISE_TPL)(EFI_TPL NewTpl);
typedef VOID(EFIAPI *EFI_RESTORE_TPL)(EFI_TPL OldTpl);
typedef EFI_STATUS(EFIAPI *EFI_ALLOCATE_POOL)(EFI_MEMORY_TYPE PoolType, UINTN Size, VOID **Buffer);
typedef EFI_STATUS(EFIAPI *EFI_FREE_POOL)(VOID *Buffer);
typedef EFI_STATUS(EFIAPI *EFI_CREATE_EVENT)(UINT32 Type, EFI_TPL NotifyTpl,
                                             EFI_EVENT_NOTIFY NotifyFunction, VOID *NotifyContext,
                                             EFI_EVENT *Event);
typedef EFI_STATUS(EFIAPI *EFI_SIGNAL_EVENT)(EFI_EVENT Event);
typedef EFI_STATUS(EFIAPI *EFI_CLOSE_EVENT)(EFI_EVENT Event);
typedef EFI_STATUS(EFIAPI *EFI_INSTALL_PROTOCOL_INTERFACE)(EFI_HANDLE *Handle, EFI_GUID *Protocol,
                                                           EFI_INTERFACE_TYPE InterfaceType,
                                                           VOID *Interface);
typedef EFI_STATUS(EFIAPI *EFI_REGISTER_PROTOCOL_NOTIFY)(EFI_GUID *Protocol, EFI_EVENT Event,
                                                         VOID **Registration);
typedef EFI_STATUS(EFIAPI *EFI_LOCATE_PROTOCOL)(EFI_GUID *Protocol, VOID *Registration,
                                                VOID **Interface);
typedef EFI_STATUS(EFIAPI *EFI_STALL)(UINTN Microseconds);
typedef EFI_STATUS(EFIAPI *EFI_CALCULATE_CRC32)(VOID *Data, UINTN DataSize, UINT32 *Crc32);
typedef VOID(EFIAPI *EFI_COPY_MEM)(VOID *Destination, VOID *Source, UINTN Length);
typedef VOID(EFIAPI *EFI_SET_MEM)(VOID *Buffer, UINTN Size, UINT8 Value);
typedef EFI_STATUS(EFIAPI *EFI_CREATE_EVENT_EX)(UINT32 Type, EFI_TPL NotifyTpl,
                                                EFI_EVENT_NOTIFY NotifyFunction,
                                                CONST VOID *NotifyContext,
                                                CONST EFI_GUID *EventGroup, EFI_EVENT *Event);

struct EFI_BOOT_SERVICES {
  EFI_TABLE_HEADER Hdr;
  // Task priority services
  EFI_RAISE_TPL RaiseTPL;
  EFI_RESTORE_TPL RestoreTPL;
  // Memory services
  VOID *AllocatePages;
  VOID *FreePages;
  VOID *GetMemoryMap;
  EFI_ALLOCATE_POOL AllocatePool;
  EFI_FREE_POOL FreePool;
  // Event and timer services
  EFI_CREATE_EVENT CreateEvent;
  VOID *SetTimer;
  VOID *WaitForEvent;
  EFI_SIGNAL_EVENT SignalEvent;
  EFI_CLOSE_EVENT CloseEvent;
  VOID *CheckEvent;
  // Protocol handler services
  EFI_INSTALL_PROTOCOL_INTERFACE InstallProtocolInterface;
  VOID *ReinstallProtocolInterface;
  VOID *UninstallProtocolInterface;
  VOID *HandleProtocol;
  VOID *Reserved;
  EFI_REGISTER_PROTOCOL_NOTIFY RegisterProtocolNotify;
  VOID *LocateHandle;
  VOID *LocateDevicePath;
  VOID *InstallConfigurationTable;
  // Image services
  VOID *LoadImage;
  VOID *StartImage;
  VOID *Exit;
  VOID *UnloadImage;
  VOID *ExitBootServices;
  // Miscellaneous services
  VOID *GetNextMonotonicCount;
  EFI_STALL Stall;
  VOID *SetWatchdogTimer;
  // Driver support services
  VOID *ConnectController;
  VOID *DisconnectController;
  // Open and close protocol services
  VOID *OpenProtocol;
  VOID *CloseProtocol;
  VOID *OpenProtocolInformation;
  // Library services
  VOID *ProtocolsPerHandle;
  VOID *LocateHandleBuffer;
  EFI_LOCATE_PROTOCOL LocateProtocol;
  VOID *InstallMultipleProtocolInterfaces;
  VOID *UninstallMultipleProtocolInterfaces;
  // 32-bit CRC services
  EFI_CALCULATE_CRC32 CalculateCrc32;
  // Miscellaneous services
  EFI_COPY_MEM CopyMem;
  EFI_SET_MEM SetMem;
  EFI_CREATE_EVENT_EX CreateEventEx;
};

// A failing group of these asserts points to the fault: the first one that fails names the member
// at or just after the place where a slot was lost, added or resized.
static_assert(offsetof(EFI_BOOT_SERVICES, RaiseTPL) == 0x18);
static_assert(offsetof(EFI_BOOT_SERVICES, RestoreTPL) == 0x20);
static_assert(offsetof(EFI_BOOT_SERVICES, AllocatePages) == 0x28);
static_assert(offsetof(EFI_BOOT_SERVICES, FreePages) == 0x30);
static_assert(offsetof(EFI_BOOT_SERVICES, GetMemoryMap) == 0x38);
static_assert(offsetof(EFI_BOOT_SERVICES, AllocatePool) == 0x40);
static_assert(offsetof(EFI_BOOT_SERVICES, FreePool) == 0x48);
static_assert(offsetof(EFI_BOOT_SERVICES, CreateEvent) == 0x50);
static_assert(offsetof(EFI_BOOT_SERVICES, SetTimer) == 0x58);
static_assert(offsetof(EFI_BOOT_SERVICES, WaitForEvent) == 0x60);
static_assert(offsetof(EFI_BOOT_SERVICES, SignalEvent) == 0x68);
static_assert(offsetof(EFI_BOOT_SERVICES, CloseEvent) == 0x70);
static_assert(offsetof(EFI_BOOT_SERVICES, CheckEvent) == 0x78);
static_assert(offsetof(EFI_BOOT_SERVICES, InstallProtocolInterface) == 0x80);
static_assert(offsetof(EFI_BOOT_SERVICES, ReinstallProtocolInterface) == 0x88);
static_assert(offsetof(EFI_BOOT_SERVICES, UninstallProtocolInterface) == 0x90);
static_assert(offsetof(EFI_BOOT_SERVICES, HandleProtocol) == 0x98);
static_assert(offsetof(EFI_BOOT_SERVICES, Reserved) == 0xA0);
static_assert(offsetof(EFI_BOOT_SERVICES, RegisterProtocolNotify) == 0xA8);
static_assert(offsetof(EFI_BOOT_SERVICES, LocateHandle) == 0xB0);
static_assert(offsetof(EFI_BOOT_SERVICES, LocateDevicePath) == 0xB8);
static_assert(offsetof(EFI_BOOT_SERVICES, InstallConfigurationTable) == 0xC0);
static_assert(offsetof(EFI_BOOT_SERVICES, LoadImage) == 0xC8);
static_assert(offsetof(EFI_BOOT_SERVICES, StartImage) == 0xD0);
static_assert(offsetof(EFI_BOOT_SERVICES, Exit) == 0xD8);
static_assert(offsetof(EFI_BOOT_SERVICES, UnloadImage) == 0xE0);
static_assert(offsetof(EFI_BOOT_SERVICES, ExitBootServices) == 0xE8);
static_assert(offsetof(EFI_BOOT_SERVICES, GetNextMonotonicCount) == 0xF0);
static_assert(offsetof(EFI_BOOT_SERVICES, Stall) == 0xF8);
static_assert(offsetof(EFI_BOOT_SERVICES, SetWatchdogTimer) == 0x100);
static_assert(offsetof(EFI_BOOT_SERVICES, ConnectController) == 0x108);
static_assert(offsetof(EFI_BOOT_SERVICES, DisconnectController) == 0x110);
static_assert(offsetof(EFI_BOOT_SERVICES, OpenProtocol) == 0x118);
static_assert(offsetof(EFI_BOOT_SERVICES, CloseProtocol) == 0x120);
static_assert(offsetof(EFI_BOOT_SERVICES, OpenProtocolInformation) == 0x128);
static_assert(offsetof(EFI_BOOT_SERVICES, ProtocolsPerHandle) == 0x130);
static_assert(offsetof(EFI_BOOT_SERVICES, LocateHandleBuffer) == 0x138);
static_assert(offsetof(EFI_BOOT_SERVICES, LocateProtocol) == 0x140);
static_assert(offsetof(EFI_BOOT_SERVICES, InstallMultipleProtocolInterfaces) == 0x148);
static_assert(offsetof(EFI_BOOT_SERVICES, UninstallMultipleProtocolInterfaces) == 0x150);
static_assert(offsetof(EFI_BOOT_SERVICES, CalculateCrc32) == 0x158);
static_assert(offsetof(EFI_BOOT_SERVICES, CopyMem) == 0x160);
static_assert(offsetof(EFI_BOOT_SERVICES, SetMem) == 0x168);
static_assert(offsetof(EFI_BOOT_SERVICES, CreateEventEx) == 0x170);
// The header and 44 slots give 24 + 44 * 8 = 376, or 0x178. This also catches a member appended
// after CreateEventEx, which no offset assert would notice.
static_assert(sizeof(EFI_BOOT_SERVICES) == 0x178);
