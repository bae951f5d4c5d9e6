// The GCD memory and I/O spaces behind the DXE services, and the record of
// the driver's calls to them.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "host/firmware/event_sequence.h"
#include "host/firmware/gcd_map.h"
#include "host/firmware/service.h"
#include "uefi/uefi.h"

namespace sim {

// One DXE service call of the driver. Type is the GCD type of an add or an
// allocation; Value the capabilities of an add and the attributes of an
// attribute call; AllocateType and Alignment an allocation's. A field the
// service does not take is 0.
struct GcdCallRecord {
  Service Called;
  uint64_t Base;
  uint64_t Length;
  uint32_t Type = 0;
  uint64_t Value = 0;
  uint32_t AllocateType = 0;
  uint64_t Alignment = 0;
  EFI_STATUS Status = EFI_SUCCESS;
  uint64_t Seq = 0;  // its place among the boot's events; 0 when nothing numbers them
};

class GcdSpaces {
 public:
  GcdSpaces();

  GcdMap &Memory() { return MemoryMap; }
  const GcdMap &Memory() const { return MemoryMap; }
  GcdMap &Io() { return IoMap; }
  const GcdMap &Io() const { return IoMap; }

  // Every AllocateMemorySpace call asking for Base fails with Status.
  void FailMemoryAllocationAt(uint64_t Base, EFI_STATUS Status);
  std::optional<EFI_STATUS> MemoryAllocationFault(uint64_t Base) const;

  const std::vector<GcdCallRecord> &Calls() const { return Log; }
  // Records a call, numbered by Numbers when set; its status.
  EFI_STATUS Record(const GcdCallRecord &Call);
  void NumberWith(EventSequence &Sequence) { Numbers = &Sequence; }

 private:
  GcdMap MemoryMap;
  GcdMap IoMap;
  std::map<uint64_t, EFI_STATUS> MemoryAllocationFaults;
  std::vector<GcdCallRecord> Log;
  EventSequence *Numbers = nullptr;
};

}  // namespace sim
