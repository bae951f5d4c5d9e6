// Lookups of the PCD and status code protocols, shared by the steps.
#pragma once

#include "uefi/uefi.h"

PCD_PROTOCOL *GetPcdProtocol();
// The board name fetched afresh through the PCD protocol; null when there is
// no PCD protocol or the token has no value.
CONST CHAR16 *CurrentBoardName();
EFI_STATUS ReportSbInitProgress();
