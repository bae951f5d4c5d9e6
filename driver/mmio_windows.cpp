// Reservation of the southbridge MMIO windows in the GCD maps.
#include "driver/mmio_windows.h"

#include "driver/driver_state.h"
#include "support/firmware_tables.h"

namespace {

constexpr UINT64 kPageMask = 0xFFF;
// The cache attributes that a retry gives up: UC, WC, WT, WB and WP.
constexpr UINT64 kCacheAttributeMask =
    EFI_MEMORY_UC | EFI_MEMORY_WC | EFI_MEMORY_WT | EFI_MEMORY_WB | EFI_MEMORY_WP;
static_assert(kCacheAttributeMask == 0x100F);

struct WindowSummary {
  UINTN MemoryWindows;
  UINTN UncachedWindows;
  UINT64 LowestBase;
  UINT64 HighestEnd;
  EFI_STATUS LastStatus;  // of the last descriptor read, allocation or attribute call
};

BOOLEAN IsIoWindow(CONST MmioWindow &Window) {
  return Window.Attributes == IoWindowMarker;
}

BOOLEAN AllWindowsUncached(CONST WindowSummary &Summary) {
  return Summary.MemoryWindows != 0 && Summary.MemoryWindows == Summary.UncachedWindows;
}

EFI_DXE_SERVICES *FindDxeServices() {
  if (gSbDriver.DxeServices != nullptr) {
    return gSbDriver.DxeServices;
  }
  CONST EFI_CONFIGURATION_TABLE *Tables = gSystemTable->ConfigurationTable;
  if (Tables == nullptr) {
    return nullptr;
  }
  for (UINTN Index = 0; Index < gSystemTable->NumberOfTableEntries; Index++) {
    if (GuidEqual(Tables[Index].VendorGuid, gEfiDxeServicesTableGuid)) {
      gSbDriver.DxeServices = static_cast<EFI_DXE_SERVICES *>(Tables[Index].VendorTable);
      return gSbDriver.DxeServices;
    }
  }
  return nullptr;
}

VOID AddWindow(EFI_DXE_SERVICES *Dxe, CONST MmioWindow &Window, WindowSummary *Summary) {
  // The range may already be in the map; the claim works from what the map
  // reports, so the result of the add does not matter.
  if (IsIoWindow(Window)) {
    (VOID)
        Dxe->AddIoSpace(static_cast<EFI_GCD_IO_TYPE>(Window.GcdType), Window.Base, Window.Length);
    return;
  }
  Summary->MemoryWindows++;
  if ((Window.Attributes & EFI_MEMORY_UC) != 0) {
    Summary->UncachedWindows++;
  }
  if (Window.Base + Window.Length > Summary->HighestEnd) {
    Summary->HighestEnd = Window.Base + Window.Length;
  }
  if (Window.Base < Summary->LowestBase) {
    Summary->LowestBase = Window.Base;
  }
  (VOID) Dxe->AddMemorySpace(static_cast<EFI_GCD_MEMORY_TYPE>(Window.GcdType), Window.Base,
                             Window.Length, WindowCapabilities);
}

// Reads the owner and type of the range that holds the window's base. False
// when the read fails: the descriptor then says nothing about the range.
BOOLEAN ReadWindowOwner(EFI_DXE_SERVICES *Dxe, CONST MmioWindow &Window, EFI_HANDLE *Owner,
                        UINT64 *GcdType, WindowSummary *Summary) {
  if (IsIoWindow(Window)) {
    EFI_GCD_IO_SPACE_DESCRIPTOR Descriptor = {};
    Summary->LastStatus = Dxe->GetIoSpaceDescriptor(Window.Base, &Descriptor);
    *Owner = Descriptor.ImageHandle;
    *GcdType = Descriptor.GcdIoType;
  } else {
    EFI_GCD_MEMORY_SPACE_DESCRIPTOR Descriptor = {};
    Summary->LastStatus = Dxe->GetMemorySpaceDescriptor(Window.Base, &Descriptor);
    *Owner = Descriptor.ImageHandle;
    *GcdType = Descriptor.GcdMemoryType;
  }
  return EFI_ERROR(Summary->LastStatus) ? FALSE : TRUE;
}

EFI_STATUS ClaimWindow(EFI_DXE_SERVICES *Dxe, EFI_HANDLE ImageHandle, MmioWindow *Window,
                       WindowSummary *Summary) {
  EFI_HANDLE Owner = nullptr;
  UINT64 ReportedType = 0;
  if (!ReadWindowOwner(Dxe, *Window, &Owner, &ReportedType, Summary) || Owner != nullptr) {
    return EFI_SUCCESS;
  }
  if (ReportedType != Window->GcdType) {
    Window->GcdType = ReportedType;
  }
  if (IsIoWindow(*Window)) {
    Summary->LastStatus =
        Dxe->AllocateIoSpace(EfiGcdAllocateAddress, static_cast<EFI_GCD_IO_TYPE>(Window->GcdType),
                             0, Window->Length, &Window->Base, ImageHandle, nullptr);
  } else {
    Summary->LastStatus = Dxe->AllocateMemorySpace(
        EfiGcdAllocateAddress, static_cast<EFI_GCD_MEMORY_TYPE>(Window->GcdType), 0, Window->Length,
        &Window->Base, ImageHandle, nullptr);
  }
  return Summary->LastStatus;
}

// Makes the whole span of the memory windows uncached, gaps included,
// keeping whatever attributes each piece already has.
VOID UncacheWindowSpan(EFI_DXE_SERVICES *Dxe, WindowSummary *Summary) {
  EFI_PHYSICAL_ADDRESS Cursor = Summary->LowestBase & ~kPageMask;
  for (;;) {
    EFI_GCD_MEMORY_SPACE_DESCRIPTOR Descriptor = {};
    Summary->LastStatus = Dxe->GetMemorySpaceDescriptor(Cursor, &Descriptor);
    if (EFI_ERROR(Summary->LastStatus)) {
      return;
    }
    UINT64 PieceEnd = Descriptor.BaseAddress + Descriptor.Length;
    if (PieceEnd > Summary->HighestEnd) {
      PieceEnd = Summary->HighestEnd;
    }
    // A descriptor that does not reach past the cursor would never end the
    // walk.
    if (PieceEnd <= Cursor) {
      return;
    }
    if ((Descriptor.Attributes & EFI_MEMORY_UC) == 0) {
      (VOID) Dxe->SetMemorySpaceAttributes(Cursor, PieceEnd - Cursor,
                                           Descriptor.Attributes | EFI_MEMORY_UC);
    }
    if (PieceEnd >= Summary->HighestEnd) {
      return;
    }
    Cursor = PieceEnd;
  }
}

VOID SetWindowAttributes(EFI_DXE_SERVICES *Dxe, CONST MmioWindow &Window, WindowSummary *Summary) {
  Summary->LastStatus =
      Dxe->SetMemorySpaceAttributes(Window.Base, Window.Length, Window.Attributes);
  if (!EFI_ERROR(Summary->LastStatus)) {
    return;
  }
  UINT64 Reduced = Window.Attributes & ~kCacheAttributeMask;
  if (AllWindowsUncached(*Summary)) {
    Reduced |= EFI_MEMORY_UC;
  }
  Summary->LastStatus = Dxe->SetMemorySpaceAttributes(Window.Base, Window.Length, Reduced);
}

}  // namespace

EFI_STATUS ReserveMmioWindows(EFI_HANDLE ImageHandle) {
  EFI_DXE_SERVICES *Dxe = FindDxeServices();
  if (Dxe == nullptr) {
    return EFI_NOT_AVAILABLE_YET;
  }
  MmioWindow *Table = gSbDriver.MmioWindowTable;
  WindowSummary Summary = {0, 0, ~0ULL, 0, EFI_SUCCESS};
  for (UINTN Index = 0; Index < kMmioWindowCount; Index++) {
    AddWindow(Dxe, Table[Index], &Summary);
    EFI_STATUS Status = ClaimWindow(Dxe, ImageHandle, &Table[Index], &Summary);
    if (EFI_ERROR(Status)) {
      return Status;
    }
  }
  if (AllWindowsUncached(Summary)) {
    UncacheWindowSpan(Dxe, &Summary);
  }
  for (UINTN Index = 0; Index < kMmioWindowCount; Index++) {
    if (!IsIoWindow(Table[Index])) {
      SetWindowAttributes(Dxe, Table[Index], &Summary);
    }
  }
  return Summary.LastStatus;
}
