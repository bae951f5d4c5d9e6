// A simulated firmware for the converter benchmarks. Its pool services go
// straight to the simulated pool, which counts every AllocatePool call, and
// AllocatePool also adds up the bytes asked for: every byte of a fresh pool
// buffer is then written by the converter (copied or cleared), so the byte
// total is the memory traffic of a conversion.
//
// The firmware's own trampolines also log each call by name and look it up
// in the fault table, for the tests; at a few pool calls per node that
// bookkeeping would cost more than the conversion being measured.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/firmware/sim_firmware.h"

namespace bench {

class PoolMeter {
 public:
  // Activates the firmware and routes its pool services as above.
  PoolMeter();
  PoolMeter(const PoolMeter &) = delete;
  PoolMeter &operator=(const PoolMeter &) = delete;
  ~PoolMeter();

  sim::SimFirmware &Firmware() { return Sim; }
  uint64_t Calls() { return Sim.Pool().AllocationCalls(); }
  uint64_t Bytes() const { return BytesAsked; }
  // Live pool blocks: zero after every conversion whose result was released.
  size_t LiveBlocks() { return Sim.Pool().LiveBlocks(); }

 private:
  friend struct PoolMeterThunks;
  sim::SimFirmware Sim;
  uint64_t BytesAsked = 0;
};

}  // namespace bench
