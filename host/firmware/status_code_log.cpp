#include "host/firmware/status_code_log.h"

#include "host/firmware/service_handlers.h"
#include "host/firmware/sim_firmware.h"

namespace sim {

EFI_STATUS StatusCodeLog::Report(uint32_t Type, uint32_t Value, uint32_t Instance,
                                 const EFI_GUID *CallerId, const void *Data) {
  Reports.push_back({Type, Value, Instance, CallerId != nullptr, Data != nullptr,
                     Numbers != nullptr ? Numbers->Next() : 0});
  return EFI_SUCCESS;
}

// --- Handlers -----------------------------------------------------------------

EFI_STATUS ServeReportStatusCode(SimFirmware &Firmware, EFI_STATUS_CODE_TYPE Type,
                                 EFI_STATUS_CODE_VALUE Value, UINT32 Instance,
                                 CONST EFI_GUID *CallerId, CONST EFI_STATUS_CODE_DATA *Data) {
  return Firmware.StatusCodeReports().Report(Type, Value, Instance, CallerId, Data);
}

}  // namespace sim
