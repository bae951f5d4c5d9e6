// ConvertTextToDeviceNode on arbitrary UTF-16 text. The node must fill its
// pool block exactly; a keyword whose node has a fixed layout keeps its type,
// subtype and Length whatever the parameters say; a text that matches no
// keyword row becomes exactly the file path node of that text; and null
// comes only from an empty text or an empty "Dns" parameter list.
#include <cstring>

#include "devpath_text/devpath_text.h"
#include "fuzz_common.h"
#include "support/device_path.h"

namespace {

struct NodeShape {
  const char16_t *Keyword;
  uint8_t Type;
  uint8_t SubType;
  uint16_t Length;  // 0: depends on the parameters
};

// Type 0 marks the generic keywords, whose type or subtype is a parameter.
constexpr NodeShape kShapes[] = {
    {u"Path", 0, 0, 0},
    {u"HardwarePath", 1, 0, 0},
    {u"Pci", 1, 1, 6},
    {u"PcCard", 1, 2, 5},
    {u"MemoryMapped", 1, 3, 24},
    {u"VenHw", 1, 4, 0},
    {u"Ctrl", 1, 5, 8},
    {u"BMC", 1, 6, 13},
    {u"AcpiPath", 2, 0, 0},
    {u"Acpi", 2, 1, 12},
    {u"PciRoot", 2, 1, 12},
    {u"PcieRoot", 2, 1, 12},
    {u"Floppy", 2, 1, 12},
    {u"Keyboard", 2, 1, 12},
    {u"Serial", 2, 1, 12},
    {u"ParallelPort", 2, 1, 12},
    {u"AcpiEx", 2, 2, 0},
    {u"AcpiExp", 2, 2, 0},
    {u"AcpiAdr", 2, 3, 0},
    {u"Msg", 3, 0, 0},
    {u"Ata", 3, 1, 8},
    {u"Scsi", 3, 2, 8},
    {u"Fibre", 3, 3, 24},
    {u"FibreEx", 3, 21, 24},
    {u"I1394", 3, 4, 16},
    {u"USB", 3, 5, 6},
    {u"I2O", 3, 6, 8},
    {u"Infiniband", 3, 9, 48},
    {u"VenMsg", 3, 10, 0},
    {u"VenPcAnsi", 3, 10, 20},
    {u"VenVt100", 3, 10, 20},
    {u"VenVt100Plus", 3, 10, 20},
    {u"VenUtf8", 3, 10, 20},
    {u"UartFlowCtrl", 3, 10, 24},
    {u"SAS", 3, 10, 44},
    {u"SasEx", 3, 22, 24},
    {u"NVMe", 3, 23, 16},
    {u"UFS", 3, 25, 6},
    {u"SD", 3, 26, 5},
    {u"eMMC", 3, 29, 5},
    {u"DebugPort", 3, 10, 20},
    {u"MAC", 3, 11, 37},
    {u"IPv4", 3, 12, 27},
    {u"IPv6", 3, 13, 60},
    {u"Uart", 3, 14, 19},
    {u"UsbClass", 3, 15, 11},
    {u"UsbAudio", 3, 15, 11},
    {u"UsbCDCControl", 3, 15, 11},
    {u"UsbHID", 3, 15, 11},
    {u"UsbImage", 3, 15, 11},
    {u"UsbPrinter", 3, 15, 11},
    {u"UsbMassStorage", 3, 15, 11},
    {u"UsbHub", 3, 15, 11},
    {u"UsbCDCData", 3, 15, 11},
    {u"UsbSmartCard", 3, 15, 11},
    {u"UsbVideo", 3, 15, 11},
    {u"UsbDiagnostic", 3, 15, 11},
    {u"UsbWireless", 3, 15, 11},
    {u"UsbDeviceFirmwareUpdate", 3, 15, 11},
    {u"UsbIrdaBridge", 3, 15, 11},
    {u"UsbTestAndMeasurement", 3, 15, 11},
    {u"UsbWwid", 3, 16, 0},
    {u"Unit", 3, 17, 5},
    {u"iSCSI", 3, 19, 0},
    {u"Vlan", 3, 20, 6},
    {u"Dns", 3, 31, 0},
    {u"Uri", 3, 24, 0},
    {u"Bluetooth", 3, 27, 10},
    {u"Wi-Fi", 3, 28, 36},
    {u"BluetoothLE", 3, 30, 11},
    {u"MediaPath", 4, 0, 0},
    {u"HD", 4, 1, 42},
    {u"CDROM", 4, 2, 24},
    {u"VenMedia", 4, 3, 0},
    {u"Media", 4, 5, 20},
    {u"Fv", 4, 7, 20},
    {u"FvFile", 4, 6, 20},
    {u"Offset", 4, 8, 24},
    {u"RamDisk", 4, 9, 38},
    {u"VirtualDisk", 4, 9, 38},
    {u"VirtualCD", 4, 9, 38},
    {u"PersistentVirtualDisk", 4, 9, 38},
    {u"PersistentVirtualCD", 4, 9, 38},
    {u"BbsPath", 5, 0, 0},
    {u"BBS", 5, 1, 0},
    {u"Sata", 3, 18, 10},
};
static_assert(sizeof(kShapes) / sizeof(kShapes[0]) == kNodeKeywordCount);

size_t Length16(const char16_t *Text) {
  size_t Length = 0;
  while (Text[Length] != 0) {
    Length++;
  }
  return Length;
}

// The shape of the keyword row that the text matches: keyword, "(" directly
// after it, and a ")" somewhere after that. Null when no row matches.
const NodeShape *MatchingShape(const std::vector<CHAR16> &Text) {
  const NodeShape *Match = nullptr;
  for (const NodeShape &Shape : kShapes) {
    size_t Length = Length16(Shape.Keyword);
    if (Text.size() <= Length + 1 || std::memcmp(Text.data(), Shape.Keyword, Length * 2) != 0 ||
        Text[Length] != u'(') {
      continue;
    }
    bool Closed = false;
    for (size_t Index = Length + 1; Text[Index] != 0; Index++) {
      Closed = Closed || Text[Index] == u')';
    }
    if (Closed) {
      FUZZ_CHECK(Match == nullptr, "two keyword rows match one text");
      Match = &Shape;
    }
  }
  return Match;
}

// The text's parameter list is empty: "Dns" with nothing before the ")".
bool IsEmptyDns(const std::vector<CHAR16> &Text) {
  static const char16_t kEmptyDns[] = u"Dns()";
  return Text.size() > 5 && std::memcmp(Text.data(), kEmptyDns, 10) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  fuzz::StartInput();
  size_t BlocksBefore = fuzz::Pool().LiveBlocks();
  std::vector<CHAR16> Text = fuzz::DecodeText(Data, Size);
  const std::vector<CHAR16> Original = Text;
  const size_t Characters = Text.size() - 1;

  EFI_DEVICE_PATH_PROTOCOL *Node = ConvertTextToDeviceNode(Text.data());
  FUZZ_CHECK(Text == Original, "the caller's text was changed");
  const NodeShape *Shape = MatchingShape(Text);

  if (Node == nullptr) {
    // Texts this long can ask for nodes beyond the 16-bit Length.
    constexpr size_t kOversizeCharacters = 16382;
    FUZZ_CHECK(Characters == 0 || Characters >= kOversizeCharacters ||
                   (Shape != nullptr && IsEmptyDns(Text)),
               "a node text gave no node");
  } else {
    FUZZ_CHECK(Characters != 0, "an empty text gave a node");
    FUZZ_CHECK(fuzz::Pool().Owns(Node), "node is not a live pool block");
    const auto *Bytes = reinterpret_cast<const uint8_t *>(Node);
    size_t Length = fuzz::NodeLength(Bytes);
    FUZZ_CHECK(Length >= 4, "node Length " + std::to_string(Length));
    FUZZ_CHECK(fuzz::Pool().BlockSize(Node) == Length,
               "Length " + std::to_string(Length) + " in a block of " +
                   std::to_string(fuzz::Pool().BlockSize(Node)));
    if (Shape == nullptr) {
      // The file path fallback holds the whole text and one zero character.
      std::vector<uint8_t> Expected = {MEDIA_DEVICE_PATH, MEDIA_FILEPATH_DP,
                                       static_cast<uint8_t>(2 * (Characters + 3)),
                                       static_cast<uint8_t>((2 * (Characters + 3)) >> 8)};
      for (CHAR16 Unit : Text) {
        Expected.push_back(static_cast<uint8_t>(Unit));
        Expected.push_back(static_cast<uint8_t>(Unit >> 8));
      }
      FUZZ_CHECK(
          std::vector<uint8_t>(Bytes, Bytes + Length) == Expected,
          "file path node " + fuzz::Hex(Bytes, Length) + ", expected " + fuzz::Hex(Expected));
    } else if (Shape->Type != 0) {
      FUZZ_CHECK(Bytes[0] == Shape->Type, "type " + std::to_string(Bytes[0]));
      FUZZ_CHECK(Shape->SubType == 0 || Bytes[1] == Shape->SubType,
                 "subtype " + std::to_string(Bytes[1]));
      FUZZ_CHECK(Shape->Length == 0 || Length == Shape->Length, "Length " + std::to_string(Length));
    }
    gBootServices->FreePool(Node);
  }
  fuzz::CheckPoolClean(BlocksBefore);
  FUZZ_CHECK(ConvertTextToDeviceNode(nullptr) == nullptr, "null text gives a node");
  return 0;
}
