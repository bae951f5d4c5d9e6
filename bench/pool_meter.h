// A simulated firmware for the benchmarks whose AllocatePool also adds up the
// bytes asked for. Every byte of a fresh pool buffer is then written by the
// converter (copied or cleared), so the byte total is the memory traffic of
// a conversion; the call count is the simulated pool's own.
#pragma once

#include <cstdint>

#include "sim_firmware.h"

namespace bench {

class PoolMeter {
 public:
  // Activates the firmware and routes AllocatePool through the byte count.
  PoolMeter();
  PoolMeter(const PoolMeter &) = delete;
  PoolMeter &operator=(const PoolMeter &) = delete;
  ~PoolMeter();

  sim::SimFirmware &Firmware() { return Sim; }
  uint64_t Calls() { return Sim.Pool().AllocationCalls(); }
  uint64_t Bytes() const { return BytesAsked; }
  // Live pool blocks: zero after every conversion whose result was released.
  size_t LiveBlocks() { return Sim.Pool().LiveBlocks(); }

  static PoolMeter *Active();

 private:
  friend struct PoolMeterThunks;
  sim::SimFirmware Sim;
  EFI_ALLOCATE_POOL SimAllocatePool = nullptr;
  uint64_t BytesAsked = 0;
};

}  // namespace bench
