// Text forms of the storage and bus messaging nodes. The records mirror the
// nodes of the UEFI 2.x "Messaging Device Path" tables; their fields are
// byte arrays, so a record may sit at any address.
#include <stddef.h>

#include "host/decode/node_forms.h"
#include "host/decode/value_text.h"

namespace devpath {

namespace {

struct AtaNode {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT8 PrimarySecondary;
  UINT8 SlaveMaster;
  UINT8 Lun[2];
};
static_assert(offsetof(AtaNode, PrimarySecondary) == 4);
static_assert(offsetof(AtaNode, SlaveMaster) == 5);
static_assert(offsetof(AtaNode, Lun) == 6);
static_assert(sizeof(AtaNode) == 8);

struct ScsiNode {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT8 Target[2];
  UINT8 Lun[2];
};
static_assert(offsetof(ScsiNode, Target) == 4);
static_assert(offsetof(ScsiNode, Lun) == 6);
static_assert(sizeof(ScsiNode) == 8);

// Fibre Channel and Fibre Channel Ex: the same layout, the numbers of the
// second stored most significant byte first.
struct FibreNode {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT8 Reserved[4];
  UINT8 WorldWideName[8];
  UINT8 Lun[8];
};
static_assert(offsetof(FibreNode, Reserved) == 4);
static_assert(offsetof(FibreNode, WorldWideName) == 8);
static_assert(offsetof(FibreNode, Lun) == 16);
static_assert(sizeof(FibreNode) == 24);

struct I1394Node {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT8 Reserved[4];
  UINT8 Guid[8];
};
static_assert(offsetof(I1394Node, Reserved) == 4);
static_assert(offsetof(I1394Node, Guid) == 8);
static_assert(sizeof(I1394Node) == 16);

struct UsbNode {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT8 ParentPortNumber;
  UINT8 InterfaceNumber;
};
static_assert(offsetof(UsbNode, ParentPortNumber) == 4);
static_assert(offsetof(UsbNode, InterfaceNumber) == 5);
static_assert(sizeof(UsbNode) == 6);

struct I2ONode {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT8 Tid[4];
};
static_assert(offsetof(I2ONode, Tid) == 4);
static_assert(sizeof(I2ONode) == 8);

struct InfinibandNode {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT8 ResourceFlags[4];
  UINT8 PortGid[16];
  UINT8 ServiceId[8];
  UINT8 TargetPortId[8];
  UINT8 DeviceId[8];
};
static_assert(offsetof(InfinibandNode, ResourceFlags) == 4);
static_assert(offsetof(InfinibandNode, PortGid) == 8);
static_assert(offsetof(InfinibandNode, ServiceId) == 24);
static_assert(offsetof(InfinibandNode, TargetPortId) == 32);
static_assert(offsetof(InfinibandNode, DeviceId) == 40);
static_assert(sizeof(InfinibandNode) == 48);

// The vendor-defined messaging node that carries a SAS device.
struct SasNode {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT8 VendorGuid[16];
  UINT8 Reserved[4];
  UINT8 SasAddress[8];
  UINT8 Lun[8];
  UINT8 DeviceTopology[2];
  UINT8 RelativeTargetPort[2];
};
static_assert(offsetof(SasNode, VendorGuid) == 4);
static_assert(offsetof(SasNode, Reserved) == 20);
static_assert(offsetof(SasNode, SasAddress) == 24);
static_assert(offsetof(SasNode, Lun) == 32);
static_assert(offsetof(SasNode, DeviceTopology) == 40);
static_assert(offsetof(SasNode, RelativeTargetPort) == 42);
static_assert(sizeof(SasNode) == 44);

struct SasExNode {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT8 SasAddress[8];
  UINT8 Lun[8];
  UINT8 DeviceTopology[2];
  UINT8 RelativeTargetPort[2];
};
static_assert(offsetof(SasExNode, SasAddress) == 4);
static_assert(offsetof(SasExNode, Lun) == 12);
static_assert(offsetof(SasExNode, DeviceTopology) == 20);
static_assert(offsetof(SasExNode, RelativeTargetPort) == 22);
static_assert(sizeof(SasExNode) == 24);

struct NvmeNode {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT8 NamespaceId[4];
  UINT8 Eui64[8];
};
static_assert(offsetof(NvmeNode, NamespaceId) == 4);
static_assert(offsetof(NvmeNode, Eui64) == 8);
static_assert(sizeof(NvmeNode) == 16);

struct UfsNode {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT8 TargetId;
  UINT8 Lun;
};
static_assert(offsetof(UfsNode, TargetId) == 4);
static_assert(offsetof(UfsNode, Lun) == 5);
static_assert(sizeof(UfsNode) == 6);

// SD and eMMC nodes.
struct SlotNode {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT8 SlotNumber;
};
static_assert(offsetof(SlotNode, SlotNumber) == 4);
static_assert(sizeof(SlotNode) == 5);

struct SataNode {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT8 HbaPortNumber[2];
  UINT8 PortMultiplierPortNumber[2];
  UINT8 Lun[2];
};
static_assert(offsetof(SataNode, HbaPortNumber) == 4);
static_assert(offsetof(SataNode, PortMultiplierPortNumber) == 6);
static_assert(offsetof(SataNode, Lun) == 8);
static_assert(sizeof(SataNode) == 10);

// {D487DDB4-008B-11D9-AFDC-001083FFCA4D}: the vendor GUID that makes a
// vendor-defined messaging node a SAS node; the converter writes the same.
constexpr uint8_t kSasDeviceGuid[] = {0xB4, 0xDD, 0x87, 0xD4, 0x8B, 0x00, 0xD9, 0x11,
                                      0xAF, 0xDC, 0x00, 0x10, 0x83, 0xFF, 0xCA, 0x4D};

// A number stored most significant byte first, as the next parameter.
void BigEndianParam(NodeReading &Reading, const FieldAt &Field) {
  Reading.Param(HexNumber(Reading.BigEndianNumber(Field)));
}

// Parameters 4 to 7 (device type, location, connection, drive bay) that give
// a SAS device and topology word. The structured form covers every word
// whose bits 0 to 3 say "no bay" (1, with bits 8 to 15 clear) or "bay" (2,
// bits 8 to 15 holding the bay number minus 1); any other word is written
// as a number, which the converter stores unchanged.
std::vector<std::u16string> SasTopologyParams(uint16_t Topology) {
  if (Topology == 0) {
    return {u"NoTopology", u"", u"", u""};
  }
  uint16_t BayKind = Topology & 0xF;
  uint16_t BayIndex = Topology >> 8;
  if (BayKind != 2 && !(BayKind == 1 && BayIndex == 0)) {
    return {HexNumber(Topology), u"", u"", u""};
  }
  std::u16string Type = (Topology & 0x10) != 0 ? u"SATA" : u"SAS";
  std::u16string Location = *WordFor(kSasLocationWords, (Topology >> 5) & 0x1);
  uint16_t Connection = (Topology >> 6) & 0x3;
  std::optional<std::u16string> ConnectionWord = WordFor(kSasConnectionWords, Connection);
  return {Type, Location, ConnectionWord ? *ConnectionWord : HexNumber(Connection),
          HexNumber(BayKind == 2 ? BayIndex + 1u : 0u)};
}

bool ReadAta(NodeReading &Reading) {
  WordParam(Reading, NODE_FIELD(AtaNode, PrimarySecondary), kAtaChannelWords);
  WordParam(Reading, NODE_FIELD(AtaNode, SlaveMaster), kAtaDeviceWords);
  HexParam(Reading, NODE_FIELD(AtaNode, Lun));
  return true;
}

bool ReadScsi(NodeReading &Reading) {
  HexParam(Reading, NODE_FIELD(ScsiNode, Target));
  HexParam(Reading, NODE_FIELD(ScsiNode, Lun));
  return true;
}

bool ReadFibre(NodeReading &Reading) {
  Reading.Reserved(NODE_FIELD(FibreNode, Reserved));
  HexParam(Reading, NODE_FIELD(FibreNode, WorldWideName));
  HexParam(Reading, NODE_FIELD(FibreNode, Lun));
  return true;
}

bool ReadFibreEx(NodeReading &Reading) {
  Reading.Reserved(NODE_FIELD(FibreNode, Reserved));
  BigEndianParam(Reading, NODE_FIELD(FibreNode, WorldWideName));
  BigEndianParam(Reading, NODE_FIELD(FibreNode, Lun));
  return true;
}

bool ReadI1394(NodeReading &Reading) {
  Reading.Reserved(NODE_FIELD(I1394Node, Reserved));
  // Always read back as hexadecimal; the 0x is accepted.
  HexParam(Reading, NODE_FIELD(I1394Node, Guid));
  return true;
}

bool ReadUsb(NodeReading &Reading) {
  HexParam(Reading, NODE_FIELD(UsbNode, ParentPortNumber));
  HexParam(Reading, NODE_FIELD(UsbNode, InterfaceNumber));
  return true;
}

bool ReadI2O(NodeReading &Reading) {
  HexParam(Reading, NODE_FIELD(I2ONode, Tid));
  return true;
}

bool ReadInfiniband(NodeReading &Reading) {
  HexParam(Reading, NODE_FIELD(InfinibandNode, ResourceFlags));
  GuidParam(Reading, NODE_FIELD(InfinibandNode, PortGid));
  HexParam(Reading, NODE_FIELD(InfinibandNode, ServiceId));
  HexParam(Reading, NODE_FIELD(InfinibandNode, TargetPortId));
  HexParam(Reading, NODE_FIELD(InfinibandNode, DeviceId));
  return true;
}

void TopologyParams(NodeReading &Reading, uint64_t Topology) {
  for (std::u16string &Param : SasTopologyParams(static_cast<uint16_t>(Topology))) {
    Reading.Param(std::move(Param));
  }
}

bool ReadSas(NodeReading &Reading) {
  if (!Reading.Fixed(NODE_FIELD(SasNode, VendorGuid), kSasDeviceGuid)) {
    return false;
  }
  Reading.Show("VendorGuid", GuidText(kSasDeviceGuid));
  uint64_t Reserved = Reading.Number(NODE_FIELD(SasNode, Reserved));
  uint64_t Address = Reading.Number(NODE_FIELD(SasNode, SasAddress));
  uint64_t Lun = Reading.Number(NODE_FIELD(SasNode, Lun));
  uint64_t Topology = Reading.Number(NODE_FIELD(SasNode, DeviceTopology));
  uint64_t Port = Reading.Number(NODE_FIELD(SasNode, RelativeTargetPort));
  Reading.Param(HexNumber(Address));
  Reading.Param(HexNumber(Lun));
  Reading.Param(HexNumber(Port));
  TopologyParams(Reading, Topology);
  Reading.Param(HexNumber(Reserved));
  return true;
}

bool ReadSasEx(NodeReading &Reading) {
  uint64_t Address = Reading.BigEndianNumber(NODE_FIELD(SasExNode, SasAddress));
  uint64_t Lun = Reading.BigEndianNumber(NODE_FIELD(SasExNode, Lun));
  uint64_t Topology = Reading.Number(NODE_FIELD(SasExNode, DeviceTopology));
  uint64_t Port = Reading.Number(NODE_FIELD(SasExNode, RelativeTargetPort));
  Reading.Param(HexNumber(Address));
  Reading.Param(HexNumber(Lun));
  Reading.Param(HexNumber(Port));
  TopologyParams(Reading, Topology);
  return true;
}

bool ReadNvme(NodeReading &Reading) {
  HexParam(Reading, NODE_FIELD(NvmeNode, NamespaceId));
  // Written byte by byte between "-", the last byte of the field first.
  std::span<const uint8_t> Eui = Reading.FieldBytes(NODE_FIELD(NvmeNode, Eui64));
  std::u16string Text;
  for (size_t Index = Eui.size(); Index > 0; Index--) {
    Text += (Text.empty() ? u"" : u"-") + HexDigits(Eui.subspan(Index - 1, 1));
  }
  Reading.Show("Eui64", Text);
  Reading.Param(Text);
  return true;
}

bool ReadUfs(NodeReading &Reading) {
  HexParam(Reading, NODE_FIELD(UfsNode, TargetId));
  HexParam(Reading, NODE_FIELD(UfsNode, Lun));
  return true;
}

bool ReadSlot(NodeReading &Reading) {
  HexParam(Reading, NODE_FIELD(SlotNode, SlotNumber));
  return true;
}

bool ReadSata(NodeReading &Reading) {
  HexParam(Reading, NODE_FIELD(SataNode, HbaPortNumber));
  HexParam(Reading, NODE_FIELD(SataNode, PortMultiplierPortNumber));
  HexParam(Reading, NODE_FIELD(SataNode, Lun));
  return true;
}

constexpr ParamRule kAtaParams[] = {
    {"channel", ParamCheck::Number, 1, kAtaChannelWords},
    {"device", ParamCheck::Number, 1, kAtaDeviceWords},
    {"LUN", ParamCheck::Number, 2},
};
constexpr ParamRule kScsiParams[] = {
    {"target", ParamCheck::Number, 2},
    {"LUN", ParamCheck::Number, 2},
};
constexpr ParamRule kFibreParams[] = {
    {"world wide name", ParamCheck::Number, 8},
    {"LUN", ParamCheck::Number, 8},
};
constexpr ParamRule kI1394Params[] = {{"GUID", ParamCheck::HexNumber, 8}};
constexpr ParamRule kUsbParams[] = {
    {"parent port", ParamCheck::Number, 1},
    {"interface", ParamCheck::Number, 1},
};
constexpr ParamRule kI2OParams[] = {{"target", ParamCheck::Number, 4}};
constexpr ParamRule kInfinibandParams[] = {
    {"resource flags", ParamCheck::Number, 4},     {"port GID", ParamCheck::Guid},
    {"service identifier", ParamCheck::Number, 8}, {"target port", ParamCheck::Number, 8},
    {"device identifier", ParamCheck::Number, 8},
};
constexpr ParamRule kSasParams[] = {
    {"address", ParamCheck::Number, 8},
    {"LUN", ParamCheck::Number, 8},
    {"relative target port", ParamCheck::Number, 2},
    {"device type", ParamCheck::Number, 2, kSasDeviceTypeWords},
    {"location", ParamCheck::Number, 1, kSasLocationWords},
    {"connection", ParamCheck::Number, 1, kSasConnectionWords},
    {"drive bay", ParamCheck::Number, 2},
    {"reserved", ParamCheck::Number, 4},
};
constexpr ParamRule kNvmeParams[] = {
    {"namespace", ParamCheck::Number, 4},
    {"EUI-64", ParamCheck::Eui64},
};
constexpr ParamRule kUfsParams[] = {
    {"target", ParamCheck::Number, 1},
    {"LUN", ParamCheck::Number, 1},
};
constexpr ParamRule kSlotParams[] = {{"slot", ParamCheck::Number, 1}};
constexpr ParamRule kSataParams[] = {
    {"HBA port", ParamCheck::Number, 2},
    {"port multiplier port", ParamCheck::Number, 2},
    {"LUN", ParamCheck::Number, 2},
};

}  // namespace

constinit const NodeForm kAtaForm = {ReadAta, kAtaParams};
constinit const NodeForm kScsiForm = {ReadScsi, kScsiParams};
constinit const NodeForm kFibreForm = {ReadFibre, kFibreParams};
constinit const NodeForm kFibreExForm = {ReadFibreEx, kFibreParams};
constinit const NodeForm kI1394Form = {ReadI1394, kI1394Params};
constinit const NodeForm kUSBForm = {ReadUsb, kUsbParams};
constinit const NodeForm kI2OForm = {ReadI2O, kI2OParams};
constinit const NodeForm kInfinibandForm = {ReadInfiniband, kInfinibandParams};
constinit const NodeForm kSASForm = {ReadSas, kSasParams};
// SAS Ex has no reserved field, so no eighth parameter.
constinit const NodeForm kSasExForm = {ReadSasEx, std::span<const ParamRule>(kSasParams).first(7)};
constinit const NodeForm kNVMeForm = {ReadNvme, kNvmeParams};
constinit const NodeForm kUFSForm = {ReadUfs, kUfsParams};
constinit const NodeForm kSDForm = {ReadSlot, kSlotParams};
constinit const NodeForm kEMMCForm = {ReadSlot, kSlotParams};
constinit const NodeForm kSataForm = {ReadSata, kSataParams};

}  // namespace devpath
