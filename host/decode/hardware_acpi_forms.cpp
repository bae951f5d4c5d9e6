// Text forms of the hardware and ACPI nodes, read through the records the
// converter builds (uefi/device_path_hardware.h).
#include <stddef.h>

#include "host/decode/field_text.h"
#include "host/decode/node_forms.h"
#include "uefi/device_path_hardware.h"

namespace devpath {

namespace {

// An EISA identifier field as text, or a node the text cannot carry.
std::u16string EisaIdParam(NodeReading &Reading, const FieldAt &Field) {
  uint32_t Id = static_cast<uint32_t>(Reading.Peek(Field));
  std::optional<std::u16string> Text = EisaIdText(Id);
  Reading.Show(Field.Name, Text && !Text->empty() ? *Text : HexNumber(Id));
  if (!Text) {
    Reading.CannotWrite();
    return {};
  }
  return *Text;
}

bool ReadPci(NodeReading &Reading) {
  uint64_t Function = Reading.Number(RECORD_FIELD(PCI_DEVICE_PATH, Function));
  uint64_t Device = Reading.Number(RECORD_FIELD(PCI_DEVICE_PATH, Device));
  // The text names the device first.
  Reading.Param(HexNumber(Device));
  Reading.Param(HexNumber(Function));
  return true;
}

bool ReadVenHw(NodeReading &Reading) {
  return ReadVendorTail(Reading, sizeof(EFI_DEVICE_PATH_PROTOCOL));
}

bool ReadAcpi(NodeReading &Reading) {
  Reading.Param(EisaIdParam(Reading, RECORD_FIELD(ACPI_HID_DEVICE_PATH, HID)));
  HexParam(Reading, RECORD_FIELD(ACPI_HID_DEVICE_PATH, UID));
  return true;
}

// The ACPI node of an identifier that has a keyword: the keyword names the
// HID (its layout row fixes it), the text gives the UID alone.
template <NodeKind Kind>
bool ReadAcpiShort(NodeReading &Reading) {
  if (!ReadFixedFields(Reading, Kind)) {
    return false;
  }
  EisaIdParam(Reading, RECORD_FIELD(ACPI_HID_DEVICE_PATH, HID));
  HexParam(Reading, RECORD_FIELD(ACPI_HID_DEVICE_PATH, UID));
  return true;
}

// The three strings of an expanded ACPI node. The node holds each string
// and its zero byte in turn; the HID and UID strings end at the first and
// second zero byte, and the CID string takes the rest up to the zero byte
// that ends the node (a zero byte inside it comes from a character whose low
// 8 bits are zero, and is written as one).
struct AcpiStrings {
  std::span<const uint8_t> Hid;
  std::span<const uint8_t> Uid;
  std::span<const uint8_t> Cid;
};

std::optional<AcpiStrings> SplitAcpiStrings(std::span<const uint8_t> Node) {
  std::span<const uint8_t> Rest = Node.subspan(sizeof(ACPI_EXTENDED_HID_DEVICE_PATH));
  if (Rest.size() < 3 || Rest.back() != 0) {
    return std::nullopt;
  }
  size_t HidEnd = 0;
  while (HidEnd < Rest.size() && Rest[HidEnd] != 0) {
    HidEnd++;
  }
  size_t UidEnd = HidEnd + 1;
  while (UidEnd < Rest.size() && Rest[UidEnd] != 0) {
    UidEnd++;
  }
  if (UidEnd + 1 >= Rest.size()) {
    return std::nullopt;
  }
  return AcpiStrings{Rest.subspan(0, HidEnd), Rest.subspan(HidEnd + 1, UidEnd - HidEnd - 1),
                     Rest.subspan(UidEnd + 1, Rest.size() - UidEnd - 2)};
}

std::u16string StringParam(NodeReading &Reading, const char *Name, std::span<const uint8_t> Bytes) {
  std::u16string Text = Narrow8Text(Bytes);
  Reading.ShowQuoted(Name, Text);
  return Text;
}

bool ReadAcpiEx(NodeReading &Reading) {
  if (Reading.Length() < sizeof(ACPI_EXTENDED_HID_DEVICE_PATH)) {
    return false;
  }
  std::optional<AcpiStrings> Strings = SplitAcpiStrings(Reading.Bytes());
  if (!Strings) {
    return false;
  }
  std::u16string Hid = EisaIdParam(Reading, RECORD_FIELD(ACPI_EXTENDED_HID_DEVICE_PATH, HID));
  uint64_t Uid = Reading.Number(RECORD_FIELD(ACPI_EXTENDED_HID_DEVICE_PATH, UID));
  std::u16string Cid = EisaIdParam(Reading, RECORD_FIELD(ACPI_EXTENDED_HID_DEVICE_PATH, CID));
  std::u16string HidString = StringParam(Reading, "HIDSTR", Strings->Hid);
  std::u16string UidString = StringParam(Reading, "UIDSTR", Strings->Uid);
  std::u16string CidString = StringParam(Reading, "CIDSTR", Strings->Cid);
  Reading.Param(std::move(Hid));
  Reading.Param(std::move(Cid));
  Reading.Param(HexNumber(Uid));
  // The text names the CID string before the UID string.
  Reading.Param(std::move(HidString));
  Reading.Param(std::move(CidString));
  Reading.Param(std::move(UidString));
  return true;
}

// The short expanded form: UID 0 and empty HID and CID strings, the UID
// string alone, and "0" for no compatible identifier.
bool ReadAcpiExp(NodeReading &Reading) {
  if (Reading.Length() < sizeof(ACPI_EXTENDED_HID_DEVICE_PATH)) {
    return false;
  }
  std::optional<AcpiStrings> Strings = SplitAcpiStrings(Reading.Bytes());
  if (!Strings || !Strings->Hid.empty() || !Strings->Cid.empty()) {
    return false;
  }
  std::u16string Hid = EisaIdParam(Reading, RECORD_FIELD(ACPI_EXTENDED_HID_DEVICE_PATH, HID));
  if (!Reading.Fixed(RECORD_FIELD(ACPI_EXTENDED_HID_DEVICE_PATH, UID), 0)) {
    return false;
  }
  Reading.Number(RECORD_FIELD(ACPI_EXTENDED_HID_DEVICE_PATH, UID));
  std::u16string Cid = EisaIdParam(Reading, RECORD_FIELD(ACPI_EXTENDED_HID_DEVICE_PATH, CID));
  std::u16string UidString = StringParam(Reading, "UIDSTR", Strings->Uid);
  Reading.Param(std::move(Hid));
  Reading.Param(Cid.empty() ? u"0" : std::move(Cid));
  Reading.Param(std::move(UidString));
  return true;
}

bool ReadAcpiAdr(NodeReading &Reading) {
  constexpr size_t kAddressSize = sizeof(ACPI_ADR_DEVICE_PATH::ADR);
  if (Reading.Length() < sizeof(ACPI_ADR_DEVICE_PATH) ||
      (Reading.Length() - offsetof(ACPI_ADR_DEVICE_PATH, ADR)) % kAddressSize != 0) {
    return false;
  }
  for (size_t Offset = offsetof(ACPI_ADR_DEVICE_PATH, ADR); Offset < Reading.Length();
       Offset += kAddressSize) {
    HexParam(Reading, {"ADR", Offset, kAddressSize});
  }
  return true;
}

constexpr ParamRule kAcpiExParams[] = {
    {"HID", ParamCheck::EisaId},        {"CID", ParamCheck::EisaId},
    {"UID", ParamCheck::Number, 4},     {"HID string", ParamCheck::Unread},
    {"CID string", ParamCheck::Unread}, {"UID string", ParamCheck::Unread},
};
constexpr ParamRule kAcpiExpParams[] = {
    {"HID", ParamCheck::EisaId},
    {"CID", ParamCheck::EisaIdOrZero},
    {"UID string", ParamCheck::Unread},
};
constexpr ParamRule kAcpiAdrParams[] = {{"address", ParamCheck::EachNumber, 4}};

}  // namespace

constinit const NodeForm kPciForm = {ReadPci, kLayoutParams<NodeKind::Pci>};
constinit const NodeForm kPcCardForm = {ReadLayout<NodeKind::PcCard>,
                                        kLayoutParams<NodeKind::PcCard>};
constinit const NodeForm kMemoryMappedForm = {ReadLayout<NodeKind::MemoryMapped>,
                                              kLayoutParams<NodeKind::MemoryMapped>};
constinit const NodeForm kVenHwForm = {ReadVenHw, kVendorParams};
constinit const NodeForm kCtrlForm = {ReadLayout<NodeKind::Ctrl>, kLayoutParams<NodeKind::Ctrl>};
constinit const NodeForm kBMCForm = {ReadLayout<NodeKind::BMC>, kLayoutParams<NodeKind::BMC>};
constinit const NodeForm kAcpiForm = {ReadAcpi, kLayoutParams<NodeKind::Acpi>};
constinit const NodeForm kPciRootForm = {ReadAcpiShort<NodeKind::PciRoot>,
                                         kLayoutParams<NodeKind::PciRoot>};
constinit const NodeForm kPcieRootForm = {ReadAcpiShort<NodeKind::PcieRoot>,
                                          kLayoutParams<NodeKind::PcieRoot>};
constinit const NodeForm kFloppyForm = {ReadAcpiShort<NodeKind::Floppy>,
                                        kLayoutParams<NodeKind::Floppy>};
constinit const NodeForm kKeyboardForm = {ReadAcpiShort<NodeKind::Keyboard>,
                                          kLayoutParams<NodeKind::Keyboard>};
constinit const NodeForm kSerialForm = {ReadAcpiShort<NodeKind::Serial>,
                                        kLayoutParams<NodeKind::Serial>};
constinit const NodeForm kParallelPortForm = {ReadAcpiShort<NodeKind::ParallelPort>,
                                              kLayoutParams<NodeKind::ParallelPort>};
constinit const NodeForm kAcpiExForm = {ReadAcpiEx, kAcpiExParams};
constinit const NodeForm kAcpiExpForm = {ReadAcpiExp, kAcpiExpParams};
constinit const NodeForm kAcpiAdrForm = {ReadAcpiAdr, kAcpiAdrParams};

}  // namespace devpath
