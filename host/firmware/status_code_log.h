// The status code protocol's record: every report, in order.
#pragma once

#include <cstdint>
#include <vector>

#include "uefi/uefi.h"

namespace sim {

struct StatusCodeRecord {
  uint32_t Type;
  uint32_t Value;
  uint32_t Instance;
  bool HasCallerId;
  bool HasData;
};

class StatusCodeLog {
 public:
  EFI_STATUS Report(uint32_t Type, uint32_t Value, uint32_t Instance, const EFI_GUID *CallerId,
                    const void *Data);
  const std::vector<StatusCodeRecord> &Records() const { return Reports; }

 private:
  std::vector<StatusCodeRecord> Reports;
};

}  // namespace sim
