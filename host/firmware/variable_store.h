// The variable store behind GetVariable, with its size and status rules.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "uefi/uefi.h"

namespace sim {

// What the driver passed to one GetVariable call, and its status: none for
// a null VariableName, VendorGuid or DataSize.
struct VariableCallRecord {
  std::optional<std::u16string> Name;
  std::optional<EFI_GUID> Vendor;
  bool AttributesNull = true;
  std::optional<uint64_t> DataSize;  // the size offered, before the call
  bool DataNull = true;
  EFI_STATUS Status = EFI_SUCCESS;
};

// UEFI's rules: a variable holds at least one byte (setting one to no data
// deletes it), and GetVariable returns the attributes with
// EFI_BUFFER_TOO_SMALL as with EFI_SUCCESS.
class VariableStore {
 public:
  // Empty Data deletes the variable.
  void Set(const std::u16string &Name, const EFI_GUID &Vendor, uint32_t Attributes,
           std::vector<uint8_t> Data);
  void Remove(const std::u16string &Name, const EFI_GUID &Vendor);
  // The status, with Refusal saying why an EFI_INVALID_PARAMETER was given.
  EFI_STATUS Get(const CHAR16 *Name, const EFI_GUID *Vendor, UINT32 *Attributes, UINTN *DataSize,
                 void *Data, const char **Refusal) const;

  // The driver's calls, in order.
  const std::vector<VariableCallRecord> &Calls() const { return Log; }
  void Record(VariableCallRecord Call) { Log.push_back(std::move(Call)); }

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
  std::vector<VariableCallRecord> Log;
};

}  // namespace sim
