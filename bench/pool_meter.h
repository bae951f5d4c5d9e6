// A simulated firmware for the converter benchmarks. Its pool counts every
// AllocatePool call and adds up the bytes asked for: every byte of a fresh
// pool buffer is then written by the converter (copied or cleared), so the
// byte total is the memory traffic of a conversion.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/firmware/sim_firmware.h"

namespace bench {

class PoolMeter {
 public:
  // Where the pool's blocks come from: the host's allocator (fast, for the
  // timed benchmarks), or pages placed the same way on every run (for the
  // instruction counts: the converter's copies take paths that depend on how
  // their addresses compare).
  enum class Placement { Host, Fixed };

  // Activates the firmware.
  explicit PoolMeter(Placement Where = Placement::Host);
  PoolMeter(const PoolMeter &) = delete;
  PoolMeter &operator=(const PoolMeter &) = delete;

  sim::SimFirmware &Firmware() { return Sim; }
  uint64_t Calls() { return Sim.Pool().AllocationCalls(); }
  uint64_t Bytes() const { return Sim.Pool().BytesAsked(); }
  // Live pool blocks: zero after every conversion whose result was released.
  size_t LiveBlocks() { return Sim.Pool().LiveBlocks(); }

 private:
  sim::SimFirmware Sim;
};

}  // namespace bench
