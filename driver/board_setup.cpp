// Board configuration from the "Setup" variable, through the board hooks.
#include "driver/board_setup.h"

#include "driver/driver_entry.h"
#include "driver/driver_state.h"
#include "driver/platform_protocols.h"
#include "support/firmware_tables.h"
#include "support/memory.h"
#include "support/text.h"

namespace {

// Where a board's USB port flags sit in Setup. Only "Quenlar" copies any in
// this driver; the other boards' hooks only recognise their own name.
struct BoardPortFlags {
  CONST CHAR16 *BoardName;
  UINTN SetupOffset;
  UINTN FlagCount;
};

constexpr BoardPortFlags kOrrelidPorts = {u"Orrelid", 0, 0};
constexpr BoardPortFlags kTolverminPorts = {u"Tolvermin", 0, 0};
constexpr BoardPortFlags kQuenlarPorts = {kServedBoardName, kSetupUsbPortOffset,
                                          kSetupUsbPortCount};
constexpr BoardPortFlags kBrivetPorts = {u"Brivet", 0, 0};

VOID CopyBoardPortFlags(CONST BoardPortFlags &Board, SbBoardConfig *Config,
                        CONST UINT8 *SetupData) {
  if (!TextEqual(CurrentBoardName(), Board.BoardName) || SetupData == nullptr) {
    return;
  }
  for (UINTN Index = 0; Index < Board.FlagCount; Index++) {
    Config->UsbPortEnable[Index] = SetupData[Board.SetupOffset + Index];
  }
}

VOID OrrelidHook(EFI_RUNTIME_SERVICES *, SbBoardConfig *Config, CONST UINT8 *SetupData, UINT64) {
  CopyBoardPortFlags(kOrrelidPorts, Config, SetupData);
}

VOID TolverminHook(EFI_RUNTIME_SERVICES *, SbBoardConfig *Config, CONST UINT8 *SetupData, UINT64) {
  CopyBoardPortFlags(kTolverminPorts, Config, SetupData);
}

VOID QuenlarHook(EFI_RUNTIME_SERVICES *, SbBoardConfig *Config, CONST UINT8 *SetupData, UINT64) {
  CopyBoardPortFlags(kQuenlarPorts, Config, SetupData);
}

VOID BrivetHook(EFI_RUNTIME_SERVICES *, SbBoardConfig *Config, CONST UINT8 *SetupData, UINT64) {
  CopyBoardPortFlags(kBrivetPorts, Config, SetupData);
}

VOID EmptyBoardHook(EFI_RUNTIME_SERVICES *, SbBoardConfig *, CONST UINT8 *, UINT64) {}

}  // namespace

CONST BoardSetupHook BoardHookTable[7] = {
    OrrelidHook, TolverminHook, QuenlarHook, BrivetHook, EmptyBoardHook, EmptyBoardHook, nullptr,
};

VOID ApplyBoardSetup() {
  // Cleared first, so that no byte a short variable leaves unwritten is read
  // as a setting.
  UINT8 SetupData[kSetupDataSize];
  MemZero(SetupData, sizeof(SetupData));
  CHAR16 VariableName[] = u"Setup";
  EFI_GUID VendorGuid = gSetupVariableGuid;
  UINTN DataSize = sizeof(SetupData);
  EFI_STATUS Status =
      gRuntimeServices->GetVariable(VariableName, &VendorGuid, nullptr, &DataSize, SetupData);
  // A variable too short to hold the USB flags is as good as unreadable.
  CONST UINT8 *SetupImage =
      (EFI_ERROR(Status) || DataSize < kSetupMinimumSize) ? nullptr : SetupData;

  SbBoardConfig *Config = gSbDriver.BoardConfig;
  for (UINTN Index = 0; Index < sizeof(Config->UsbPortEnable); Index++) {
    Config->UsbPortEnable[Index] = 1;
  }
  for (UINTN Index = 0; BoardHookTable[Index] != nullptr; Index++) {
    BoardHookTable[Index](gRuntimeServices, Config, SetupImage, 0);
  }
}
