#include "host/hardware/sim_mmio_bus.h"

namespace sim {

namespace {
// What a read of a configuration register that nothing decodes returns.
constexpr uint32_t kNoDevice = 0xFFFFFFFF;
}  // namespace

void SimMmioBus::Record(MmioAccess Access) {
  Seqs.push_back(Clock ? Clock() : 0);
  Accesses.push_back(Access);
}

uint32_t SimMmioBus::Read32(uint64_t Address) {
  uint32_t Value = kNoDevice;
  if (Address == kIndexRegister) {
    Value = SelectedIndex;
  } else if (Address == kDataRegister) {
    auto Found = Indirect.find(SelectedIndex);
    Value = Found == Indirect.end() ? 0 : Found->second;
  }
  Record({MmioAccess::Op::Read, Address, Value});
  return Value;
}

void SimMmioBus::Write32(uint64_t Address, uint32_t Value) {
  Record({MmioAccess::Op::Write, Address, Value});
  if (Address == kIndexRegister) {
    SelectedIndex = Value;
  } else if (Address == kDataRegister) {
    Indirect[SelectedIndex] = Value;
  }
}

}  // namespace sim
