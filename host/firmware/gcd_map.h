// A GCD space map (PI, DXE services): contiguous descriptors covering the
// whole address space, split and merged as ranges are added, allocated and
// given attributes. One class serves the memory map and the I/O map; the I/O
// map simply never uses capabilities or attributes.
#pragma once

#include <cstdint>
#include <vector>

#include "uefi/base_types.h"

namespace sim {

struct GcdEntry {
  uint64_t Base = 0;
  uint64_t Length = 0;
  uint64_t Capabilities = 0;
  uint64_t Attributes = 0;
  uint32_t Type = 0;  // 0 is NonExistent in both maps
  EFI_HANDLE Image = nullptr;
  EFI_HANDLE Device = nullptr;

  uint64_t End() const { return Base + Length; }
  bool SameState(const GcdEntry &Other) const {
    return Capabilities == Other.Capabilities && Attributes == Other.Attributes &&
           Type == Other.Type && Image == Other.Image && Device == Other.Device;
  }
};

class GcdMap {
 public:
  // Address space [0, Limit); types 1 to TypeLimit - 1 can be added.
  GcdMap(uint64_t Limit, uint32_t TypeLimit);

  EFI_STATUS Add(uint32_t Type, uint64_t Base, uint64_t Length, uint64_t Capabilities);
  EFI_STATUS Allocate(uint32_t AllocateType, uint32_t Type, uint64_t Alignment, uint64_t Length,
                      uint64_t *Base, EFI_HANDLE Image, EFI_HANDLE Device);
  EFI_STATUS Describe(uint64_t Address, GcdEntry *Entry) const;
  EFI_STATUS SetAttributes(uint64_t Base, uint64_t Length, uint64_t Attributes);

  const std::vector<GcdEntry> &Entries() const { return Map; }
  // Descriptors that overlap [First, Last], in address order.
  std::vector<GcdEntry> Overlapping(uint64_t First, uint64_t Last) const;
  uint64_t Limit() const { return AddressLimit; }

 private:
  bool InSpace(uint64_t Base, uint64_t Length) const;
  bool RangeFreeOfType(uint64_t Base, uint64_t Length, uint32_t Type) const;
  bool SearchFree(uint32_t AllocateType, uint32_t Type, uint64_t Alignment, uint64_t Length,
                  uint64_t MaxAddress, uint64_t *Found) const;
  void SplitAt(uint64_t Address);
  void Merge();
  template <typename Change>
  void ForRange(uint64_t Base, uint64_t Length, Change Apply);

  std::vector<GcdEntry> Map;
  uint64_t AddressLimit;
  uint32_t TypeCount;
};

}  // namespace sim
