// Lookups of the PCD and status code protocols, held once found. A failed
// lookup stores nothing, so the next use tries again.
#include "driver/platform_protocols.h"

#include "driver/driver_entry.h"
#include "driver/driver_state.h"
#include "support/firmware_tables.h"

namespace {

// Looks a protocol up with no registration; the interface only on success.
VOID *LocateInterface(CONST EFI_GUID *Protocol, EFI_STATUS *Status) {
  EFI_GUID Guid = *Protocol;
  VOID *Interface = nullptr;
  *Status = gBootServices->LocateProtocol(&Guid, nullptr, &Interface);
  if (EFI_ERROR(*Status)) {
    return nullptr;
  }
  if (Interface == nullptr) {
    *Status = EFI_NOT_FOUND;
  }
  return Interface;
}

}  // namespace

PCD_PROTOCOL *GetPcdProtocol() {
  if (gSbDriver.PcdProtocol == nullptr) {
    EFI_STATUS Status;
    gSbDriver.PcdProtocol =
        static_cast<PCD_PROTOCOL *>(LocateInterface(&gPcdProtocolGuid, &Status));
  }
  return gSbDriver.PcdProtocol;
}

CONST CHAR16 *CurrentBoardName() {
  PCD_PROTOCOL *Pcd = GetPcdProtocol();
  if (Pcd == nullptr) {
    return nullptr;
  }
  return static_cast<CONST CHAR16 *>(Pcd->GetPtr(BoardNameToken));
}

EFI_STATUS ReportSbInitProgress() {
  if (gSbDriver.StatusCodeProtocol == nullptr) {
    EFI_STATUS Status;
    VOID *Interface = LocateInterface(&gEfiStatusCodeRuntimeProtocolGuid, &Status);
    if (Interface == nullptr) {
      return Status;
    }
    gSbDriver.StatusCodeProtocol = static_cast<EFI_STATUS_CODE_PROTOCOL *>(Interface);
  }
  return gSbDriver.StatusCodeProtocol->ReportStatusCode(EFI_PROGRESS_CODE, kSbInitProgressCode, 0,
                                                        nullptr, nullptr);
}
