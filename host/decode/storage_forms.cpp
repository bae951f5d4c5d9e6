// Text forms of the storage and bus messaging nodes, read through the
// records the converter builds (uefi/device_path_messaging.h).
#include <stddef.h>

#include "host/decode/field_text.h"
#include "host/decode/node_forms.h"
#include "uefi/device_path_guids.h"
#include "uefi/device_path_messaging.h"

namespace devpath {

namespace {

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
    return {WordText(TestedWordText(TestedWord::kSasDeviceTypeNoTopology)), u"", u"", u""};
  }
  uint16_t BayKind = Topology & 0xF;
  uint16_t BayIndex = Topology >> 8;
  if (BayKind != 2 && !(BayKind == 1 && BayIndex == 0)) {
    return {HexNumber(Topology), u"", u"", u""};
  }
  std::u16string Type =
      WordText((Topology & 0x10) != 0 ? TestedWordText(TestedWord::kSasDeviceTypeSata)
                                      : TestedWordText(TestedWord::kSasDeviceTypeSas));
  std::u16string Location = *WordFor(kSasLocationWordList, (Topology >> 5) & 0x1);
  uint16_t Connection = (Topology >> 6) & 0x3;
  std::optional<std::u16string> ConnectionWord = WordFor(kSasConnectionWordList, Connection);
  return {Type, Location, ConnectionWord ? *ConnectionWord : HexNumber(Connection),
          HexNumber(BayKind == 2 ? BayIndex + 1u : 0u)};
}

bool ReadAta(NodeReading &Reading) {
  WordParam(Reading, RECORD_FIELD(ATAPI_DEVICE_PATH, PrimarySecondary), kAtaChannelWordList);
  WordParam(Reading, RECORD_FIELD(ATAPI_DEVICE_PATH, SlaveMaster), kAtaDeviceWordList);
  HexParam(Reading, RECORD_FIELD(ATAPI_DEVICE_PATH, Lun));
  return true;
}

bool ReadFibre(NodeReading &Reading) {
  // The text has no parameter for this field, so it is reported apart from the parameters, unlike
  // the reserved field of SAS, which is the eighth parameter.
  Reading.Reserved(RECORD_FIELD(FIBRECHANNEL_DEVICE_PATH, Reserved));
  HexParam(Reading, RECORD_FIELD(FIBRECHANNEL_DEVICE_PATH, WorldWideName));
  HexParam(Reading, RECORD_FIELD(FIBRECHANNEL_DEVICE_PATH, Lun));
  return true;
}

// Gives the same two parameters as ReadFibre, hence the shared kFibreParams; only the byte order
// in which the fields are read differs.
bool ReadFibreEx(NodeReading &Reading) {
  Reading.Reserved(RECORD_FIELD(FIBRECHANNELEX_DEVICE_PATH, Reserved));
  BigEndianParam(Reading, RECORD_FIELD(FIBRECHANNELEX_DEVICE_PATH, WorldWideName));
  BigEndianParam(Reading, RECORD_FIELD(FIBRECHANNELEX_DEVICE_PATH, Lun));
  return true;
}

bool ReadI1394(NodeReading &Reading) {
  Reading.Reserved(RECORD_FIELD(F1394_DEVICE_PATH, Reserved));
  // Always read back as hexadecimal; the 0x is accepted.
  HexParam(Reading, RECORD_FIELD(F1394_DEVICE_PATH, Guid));
  return true;
}

// Adds exactly four parameters, so callers must place the call where parameters 4 to 7 belong,
// after address, LUN and port.
void TopologyParams(NodeReading &Reading, uint64_t Topology) {
  for (std::u16string &Param : SasTopologyParams(static_cast<uint16_t>(Topology))) {
    Reading.Param(std::move(Param));
  }
}

bool ReadSas(NodeReading &Reading) {
  // The vendor GUID is what makes this node a SAS node; with any other GUID the reading ends here,
  // before a parameter is given.
  if (!Reading.Fixed(RECORD_FIELD(SAS_DEVICE_PATH, VendorGuid), GuidBytes(gEfiSasDevicePathGuid))) {
    return false;
  }
  Reading.Show("VendorGuid", GuidText(gEfiSasDevicePathGuid));
  uint64_t Reserved = Reading.Number(RECORD_FIELD(SAS_DEVICE_PATH, Reserved));
  uint64_t Address = Reading.Number(RECORD_FIELD(SAS_DEVICE_PATH, SasAddress));
  uint64_t Lun = Reading.Number(RECORD_FIELD(SAS_DEVICE_PATH, Lun));
  uint64_t Topology = Reading.Number(RECORD_FIELD(SAS_DEVICE_PATH, DeviceTopology));
  uint64_t Port = Reading.Number(RECORD_FIELD(SAS_DEVICE_PATH, RelativeTargetPort));
  // The parameters follow the order of kSasParams and not that of the record: the port goes before
  // the topology, and the reserved field comes last.
  Reading.Param(HexNumber(Address));
  Reading.Param(HexNumber(Lun));
  Reading.Param(HexNumber(Port));
  TopologyParams(Reading, Topology);
  Reading.Param(HexNumber(Reserved));
  return true;
}

// Unlike in ReadSas, no GUID is checked, and the address and LUN are read most significant byte
// first; topology and port are still read as ordinary numbers.
bool ReadSasEx(NodeReading &Reading) {
  uint64_t Address = Reading.BigEndianNumber(RECORD_FIELD(SASEX_DEVICE_PATH, SasAddress));
  uint64_t Lun = Reading.BigEndianNumber(RECORD_FIELD(SASEX_DEVICE_PATH, Lun));
  uint64_t Topology = Reading.Number(RECORD_FIELD(SASEX_DEVICE_PATH, DeviceTopology));
  uint64_t Port = Reading.Number(RECORD_FIELD(SASEX_DEVICE_PATH, RelativeTargetPort));
  Reading.Param(HexNumber(Address));
  Reading.Param(HexNumber(Lun));
  Reading.Param(HexNumber(Port));
  TopologyParams(Reading, Topology);
  return true;
}

bool ReadNvme(NodeReading &Reading) {
  HexParam(Reading, RECORD_FIELD(NVME_NAMESPACE_DEVICE_PATH, NamespaceId));
  // Written byte by byte between "-", the last byte of the field first.
  std::span<const uint8_t> Eui =
      Reading.FieldBytes(RECORD_FIELD(NVME_NAMESPACE_DEVICE_PATH, Eui64));
  std::u16string Text;
  // Index is one more than the byte it takes, since an unsigned index cannot fall below 0 to end
  // the loop. Bytes 01 02 03 04 05 06 07 08 give 08-07-06-05-04-03-02-01.
  for (size_t Index = Eui.size(); Index > 0; Index--) {
    Text += (Text.empty() ? u"" : u"-") + HexDigits(Eui.subspan(Index - 1, 1));
  }
  Reading.Show("Eui64", Text);
  Reading.Param(Text);
  return true;
}

constexpr ParamRule kAtaParams[] = {
    {"channel", ParamCheck::Number, 1, kAtaChannelWordList},
    {"device", ParamCheck::Number, 1, kAtaDeviceWordList},
    {"LUN", ParamCheck::Number, 2},
};
constexpr ParamRule kSasParams[] = {
    {"address", ParamCheck::Number, 8},
    {"LUN", ParamCheck::Number, 8},
    {"relative target port", ParamCheck::Number, 2},
    {"device type", ParamCheck::Number, 2, kSasDeviceTypeWords},
    {"location", ParamCheck::Number, 1, kSasLocationWordList},
    {"connection", ParamCheck::Number, 1, kSasConnectionWordList},
    {"drive bay", ParamCheck::Number, 2},
    {"reserved", ParamCheck::Number, 4},
};
constexpr ParamRule kNvmeParams[] = {
    {"namespace", ParamCheck::Number, 4},
    {"EUI-64", ParamCheck::Eui64},
};

}  // namespace

constinit const NodeForm kAtaForm = {ReadAta, kAtaParams};
constinit const NodeForm kScsiForm = {ReadLayout<NodeKind::Scsi>, kLayoutParams<NodeKind::Scsi>};
constinit const NodeForm kFibreForm = {ReadFibre, kLayoutParams<NodeKind::Fibre>};
constinit const NodeForm kFibreExForm = {ReadFibreEx, kLayoutParams<NodeKind::FibreEx>};
constinit const NodeForm kI1394Form = {ReadI1394, kLayoutParams<NodeKind::I1394>};
constinit const NodeForm kUSBForm = {ReadLayout<NodeKind::USB>, kLayoutParams<NodeKind::USB>};
constinit const NodeForm kI2OForm = {ReadLayout<NodeKind::I2O>, kLayoutParams<NodeKind::I2O>};
constinit const NodeForm kInfinibandForm = {ReadLayout<NodeKind::Infiniband>,
                                            kLayoutParams<NodeKind::Infiniband>};
constinit const NodeForm kSASForm = {ReadSas, kSasParams};
// SAS Ex has no reserved field, so no eighth parameter.
constinit const NodeForm kSasExForm = {ReadSasEx, std::span<const ParamRule>(kSasParams).first(7)};
constinit const NodeForm kNVMeForm = {ReadNvme, kNvmeParams};
constinit const NodeForm kUFSForm = {ReadLayout<NodeKind::UFS>, kLayoutParams<NodeKind::UFS>};
constinit const NodeForm kSDForm = {ReadLayout<NodeKind::SD>, kLayoutParams<NodeKind::SD>};
constinit const NodeForm kEMMCForm = {ReadLayout<NodeKind::EMMC>, kLayoutParams<NodeKind::EMMC>};
constinit const NodeForm kSataForm = {ReadLayout<NodeKind::Sata>, kLayoutParams<NodeKind::Sata>};

}  // namespace devpath
