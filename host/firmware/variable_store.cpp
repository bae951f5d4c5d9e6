#include "host/firmware/variable_store.h"

#include <cstring>
#include <utility>

#include "host/firmware/service_handlers.h"
#include "host/firmware/sim_firmware.h"

namespace sim {

bool VariableStore::Key::operator<(const Key &Other) const {
  if (Name != Other.Name) {
    return Name < Other.Name;
  }
  // Compares the GUID's raw bytes, which gives the map a consistent order but not a numeric one by
  // field.
  return std::memcmp(&Vendor, &Other.Vendor, sizeof(EFI_GUID)) < 0;
}

void VariableStore::Set(const std::u16string &Name, const EFI_GUID &Vendor, uint32_t Attributes,
                        std::vector<uint8_t> Data) {
  if (Data.empty()) {
    Remove(Name, Vendor);
    return;
  }
  // Replaces both the attributes and the data of an existing variable.
  Variables[{Name, Vendor}] = {Attributes, std::move(Data)};
}

void VariableStore::Remove(const std::u16string &Name, const EFI_GUID &Vendor) {
  Variables.erase({Name, Vendor});
}

EFI_STATUS VariableStore::Get(const CHAR16 *Name, const EFI_GUID *Vendor, UINT32 *Attributes,
                              UINTN *DataSize, void *Data, const char **Refusal) const {
  if (Name == nullptr || Vendor == nullptr || DataSize == nullptr) {
    *Refusal = "GetVariable with a null VariableName, VendorGuid or DataSize";
    return EFI_INVALID_PARAMETER;
  }
  // Name must be null-terminated, and it matches only exactly, case included.
  auto Found = Variables.find({std::u16string(Name), *Vendor});
  if (Found == Variables.end()) {
    return EFI_NOT_FOUND;
  }
  const std::vector<uint8_t> &Value = Found->second.Data;
  // For an 8-byte variable and a DataSize of 4, the caller gets 8 back and Data stays untouched.
  if (*DataSize < Value.size()) {
    *DataSize = Value.size();
    if (Attributes != nullptr) {
      *Attributes = Found->second.Attributes;
    }
    return EFI_BUFFER_TOO_SMALL;
  }
  // Tested after the size, so a query with DataSize 0 and null Data gets the needed size instead
  // of a refusal.
  if (Data == nullptr) {
    *Refusal = "GetVariable with a null Data buffer that the variable would fit";
    return EFI_INVALID_PARAMETER;
  }
  std::memcpy(Data, Value.data(), Value.size());
  *DataSize = Value.size();
  if (Attributes != nullptr) {
    *Attributes = Found->second.Attributes;
  }
  return EFI_SUCCESS;
}

// --- Handlers -----------------------------------------------------------------

// An injected warning returns the data as well, as a variable service that
// warns does. Every call is recorded with what the driver passed, a failed
// one too.
EFI_STATUS ServeGetVariable(SimFirmware &Firmware, std::optional<EFI_STATUS> Fault, CHAR16 *Name,
                            EFI_GUID *Vendor, UINT32 *Attributes, UINTN *DataSize, VOID *Data) {
  VariableCallRecord Call;
  if (Name != nullptr) {
    Call.Name = std::u16string(Name);
  }
  if (Vendor != nullptr) {
    Call.Vendor = *Vendor;
  }
  Call.AttributesNull = Attributes == nullptr;
  if (DataSize != nullptr) {
    Call.DataSize = *DataSize;
  }
  Call.DataNull = Data == nullptr;
  Call.Status = UnderFault(Fault, [&] {
    const char *Refusal = nullptr;
    EFI_STATUS Status =
        Firmware.Variables().Get(Name, Vendor, Attributes, DataSize, Data, &Refusal);
    if (Refusal != nullptr) {
      Firmware.RecordError(RuleOwner::Uefi, Refusal);
    }
    return Status;
  });
  const EFI_STATUS Status = Call.Status;
  Firmware.Variables().Record(std::move(Call));
  return Status;
}

}  // namespace sim
