// The simulated MMIO bus: an ordered trace of every 32-bit access, and the
// host bridge's index/data register pair over an indirect register file.
#pragma once

#include <cstdint>
#include <map>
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
  // Indirect registers written through the index/data pair.
  const std::map<uint32_t, uint32_t> &IndirectRegisters() const { return Indirect; }
  // Preset an indirect register's value before boot (what a read returns).
  void SetIndirectRegister(uint32_t Address, uint32_t Value) { Indirect[Address] = Value; }

 private:
  std::vector<MmioAccess> Accesses;
  std::map<uint32_t, uint32_t> Indirect;
  uint32_t SelectedIndex = 0;
};

}  // namespace sim
