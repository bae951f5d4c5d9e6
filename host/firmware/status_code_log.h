// The status code protocol's record: every report, in order.
#pragma once

#include <cstdint>
#include <vector>

#include "host/firmware/event_sequence.h"
#include "uefi/uefi.h"

namespace sim {

struct StatusCodeRecord {
  uint32_t Type;
  uint32_t Value;
  uint32_t Instance;
  bool HasCallerId;
  bool HasData;
  uint64_t Seq = 0;  // its place among the boot's events; 0 when nothing numbers them
};

class StatusCodeLog {
 public:
  EFI_STATUS Report(uint32_t Type, uint32_t Value, uint32_t Instance, const EFI_GUID *CallerId,
                    const void *Data);
  const std::vector<StatusCodeRecord> &Records() const { return Reports; }
  void NumberWith(EventSequence &Sequence) { Numbers = &Sequence; }

 private:
  std::vector<StatusCodeRecord> Reports;
  EventSequence *Numbers = nullptr;
};

}  // namespace sim
