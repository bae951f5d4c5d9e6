// The simulated MMIO bus: an ordered trace of every 32-bit access, and the
// host bridge's index/data register pair over an indirect register file.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <utility>
#include <vector>

namespace sim {

struct MmioAccess {
  enum class Op { Read, Write };
  Op Kind;
  uint64_t Address;
  uint32_t Value;  // the value written, or the value the read returned
  bool operator==(const MmioAccess &) const = default;
};

class SimMmioBus {
 public:
  static constexpr uint64_t kIndexRegister = 0xF00000B8;
  static constexpr uint64_t kDataRegister = 0xF00000BC;

  uint32_t Read32(uint64_t Address);
  void Write32(uint64_t Address, uint32_t Value);

  const std::vector<MmioAccess> &Trace() const { return Accesses; }
  // Each access's place among the boot's events, beside Trace(): the
  // number Clock gave it (0 without one).
  const std::vector<uint64_t> &TraceSeqs() const { return Seqs; }
  void SetClock(std::function<uint64_t()> Numbering) { Clock = std::move(Numbering); }
  // Indirect registers written through the index/data pair.
  const std::map<uint32_t, uint32_t> &IndirectRegisters() const { return Indirect; }
  // Preset an indirect register's value before boot (what a read returns).
  void SetIndirectRegister(uint32_t Address, uint32_t Value) { Indirect[Address] = Value; }

 private:
  void Record(MmioAccess Access);

  std::vector<MmioAccess> Accesses;
  std::vector<uint64_t> Seqs;
  std::function<uint64_t()> Clock;
  std::map<uint32_t, uint32_t> Indirect;
  uint32_t SelectedIndex = 0;
};

}  // namespace sim
