// The variable store behind GetVariable, with its size and status rules.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "uefi/uefi.h"

namespace sim {

class VariableStore {
 public:
  void Set(const std::u16string &Name, const EFI_GUID &Vendor, uint32_t Attributes,
           std::vector<uint8_t> Data);
  void Remove(const std::u16string &Name, const EFI_GUID &Vendor);
  EFI_STATUS Get(const CHAR16 *Name, const EFI_GUID *Vendor, UINT32 *Attributes, UINTN *DataSize,
                 void *Data) const;

 private:
  struct Key {
    std::u16string Name;
    EFI_GUID Vendor;
    bool operator<(const Key &Other) const;
  };
  struct Variable {
    uint32_t Attributes;
    std::vector<uint8_t> Data;
  };

  std::map<Key, Variable> Variables;
};

}  // namespace sim
