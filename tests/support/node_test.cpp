/*
 * Converts node and path texts and compares the bytes with tables of expected results. Each
 * conversion copies the result, compares its size with the pool block that holds it, frees it and
 * expects the pool to be empty. ExpectNodes puts each row of a table through ConvertNode.
 * NodeKeywords and SampleParameters supply the keywords and a parameter list for each kind, from
 * which a test can put together node texts.
 */
#include "node_test.h"

#include "support/device_path.h"
#include "support/memory.h"
#include "test_text.h"

namespace {

// Long enough for any case table row, short enough that a trace of a
// length-limit text stays readable.
constexpr size_t kTraceCharacters = 80;

}  // namespace

const std::vector<std::string> &NodeKeywords() {
  // NODE_KIND keeps the Keyword column of each row and drops the others, so the list follows the
  // order of node_kinds.inc. It is built on the first call, and the reference stays valid
  // afterwards.
  static const std::vector<std::string> Keywords = {
#define NODE_KIND(Name, Keyword, Type, SubType, Length) Keyword,
#include "devpath_text/node_kinds.inc"
  };
  return Keywords;
}

// Typical parameters for each kind. The switch names every kind and has no
// default, so a row without a sample does not compile.
const char *SampleParameters(NodeKind Kind) {
  switch (Kind) {
    case NodeKind::Path:
      // The data 0102 are two bytes, which with the four of the header make a node of 6 bytes.
      return "1,1,0102";
    case NodeKind::HardwarePath:
      return "1,0108";
    case NodeKind::Pci:
      return "0x1F,0x3";
    case NodeKind::PcCard:
      return "1";
    case NodeKind::MemoryMapped:
      return "0xB,0x1000,0x1FFF";
    case NodeKind::VenHw:
      return "D487DDB4-008B-11D9-AFDC-001083FFCA4D,0102";
    case NodeKind::Ctrl:
      return "2";
    case NodeKind::BMC:
      return "1,FED00000";
    case NodeKind::AcpiPath:
      return "3,01020304";
    case NodeKind::Acpi:
      return "PNP0A03,0";
    case NodeKind::PciRoot:
      return "0x0";
    case NodeKind::PcieRoot:
      return "0x1";
    case NodeKind::Floppy:
    case NodeKind::Keyboard:
      return "0";
    case NodeKind::Serial:
      return "1";
    case NodeKind::ParallelPort:
      return "0";
    case NodeKind::AcpiEx:
      return "PNP0A03,PNP0A08,5,AB,CD,EF";
    case NodeKind::AcpiExp:
      return "PNP0A03,0,UIDX";
    case NodeKind::AcpiAdr:
      return "1,2,3";
    case NodeKind::Msg:
      return "1,AB";
    case NodeKind::Ata:
      return "Primary,Master,0";
    case NodeKind::Scsi:
      return "1,0";
    case NodeKind::Fibre:
    case NodeKind::FibreEx:
      // All eight bytes differ, so a wrong byte order or a truncated number shows in the result.
      return "0x1122334455667788,0";
    case NodeKind::I1394:
      return "0x0102030405060708";
    case NodeKind::USB:
      return "1,0";
    case NodeKind::I2O:
      return "5";
    case NodeKind::Infiniband:
      return "0,D487DDB4-008B-11D9-AFDC-001083FFCA4D,1,2,3";
    case NodeKind::VenMsg:
      return "D487DDB4-008B-11D9-AFDC-001083FFCA4D,AABB";
    case NodeKind::VenPcAnsi:
    case NodeKind::VenVt100:
    case NodeKind::VenVt100Plus:
    case NodeKind::VenUtf8:
      // The keyword itself stands for the vendor GUID, so nothing is left to pass.
      return "";
    case NodeKind::UartFlowCtrl:
      return "Hardware";
    case NodeKind::SAS:
      return "0x5000C500A1B2C3D4,0,1,SATA,External,Expanded,1,0";
    case NodeKind::SasEx:
      return "0x5000C500A1B2C3D4,0,1,SAS,Internal,Direct,0";
    case NodeKind::NVMe:
      return "1,01-02-03-04-05-06-07-08";
    case NodeKind::UFS:
      return "0,1";
    case NodeKind::SD:
    case NodeKind::EMMC:
      return "0";
    case NodeKind::DebugPort:
      return "";
    case NodeKind::MAC:
      return "001122334455,0";
    case NodeKind::IPv4:
      // The remote address, local address, gateway and subnet mask all differ, so two fields
      // stored in each other's place would show.
      return "192.168.0.1,TCP,Static,192.168.0.2,192.168.0.254,255.255.255.0";
    case NodeKind::IPv6:
      return "fe80::1,UDP,Static,fe80::2,64,fe80::fe";
    case NodeKind::Uart:
      return "115200,8,N,1";
    case NodeKind::UsbClass:
      // UsbClass names the device class itself, 0x3 here, between the product and the subclass.
      // UsbHID implies its class and goes from the product straight to subclass and protocol.
      return "0x1234,0x5678,0x3,0x1,0x1";
    case NodeKind::UsbAudio:
      return "0x1234,0x5678,0x1";
    case NodeKind::UsbCDCControl:
      return "0x1234,0x5678,0x2";
    case NodeKind::UsbHID:
    case NodeKind::UsbImage:
      return "0x1234,0x5678,0x1,0x1";
    case NodeKind::UsbPrinter:
      return "0x1234,0x5678,0x1,0x2";
    case NodeKind::UsbMassStorage:
      return "0x1234,0x5678,0x6,0x50";
    case NodeKind::UsbHub:
    case NodeKind::UsbCDCData:
    case NodeKind::UsbSmartCard:
      return "0x1234,0x5678,0x0,0x0";
    case NodeKind::UsbVideo:
      return "0x1234,0x5678,0x1,0x0";
    case NodeKind::UsbDiagnostic:
    case NodeKind::UsbWireless:
      return "0x1234,0x5678,0x1,0x1";
    case NodeKind::UsbDeviceFirmwareUpdate:
      // The keyword implies the subclass as well as the class, so the third parameter is already
      // the protocol.
      return "0x1234,0x5678,0x1";
    case NodeKind::UsbIrdaBridge:
      return "0x1234,0x5678,0x0";
    case NodeKind::UsbTestAndMeasurement:
      return "0x1234,0x5678,0x1";
    case NodeKind::UsbWwid:
      return "0x1234,0x5678,0,SN0001";
    case NodeKind::Unit:
      return "1";
    case NodeKind::ISCSI:
      return "iqn.2001-04.com.example:disk,1,0,None,None,None,TCP";
    case NodeKind::Vlan:
      return "100";
    case NodeKind::Dns:
      return "192.168.0.53,192.168.0.54";
    case NodeKind::Uri:
      return "http://boot.example/image.efi";
    case NodeKind::Bluetooth:
      return "001122334455";
    case NodeKind::WiFi:
      return "HomeNet";
    case NodeKind::BluetoothLE:
      return "001122334455,0";
    case NodeKind::MediaPath:
      return "5,0102";
    case NodeKind::HD:
      return "1,GPT,D487DDB4-008B-11D9-AFDC-001083FFCA4D,0x800,0x100000";
    case NodeKind::CDROM:
      return "0,0x10,0x20";
    case NodeKind::VenMedia:
      return "D487DDB4-008B-11D9-AFDC-001083FFCA4D,01";
    case NodeKind::Media:
    case NodeKind::Fv:
    case NodeKind::FvFile:
      // A GUID is the whole content of these three, which gives 4 + 16 = 20 bytes.
      return "D487DDB4-008B-11D9-AFDC-001083FFCA4D";
    case NodeKind::Offset:
      return "0x1000,0x1FFF";
    case NodeKind::RamDisk:
      return "0x10000000,0x1FFFFFFF,0,D487DDB4-008B-11D9-AFDC-001083FFCA4D";
    case NodeKind::VirtualDisk:
    case NodeKind::VirtualCD:
    case NodeKind::PersistentVirtualDisk:
    case NodeKind::PersistentVirtualCD:
      // These are RamDisk nodes whose type GUID the keyword implies, so only the start, the end
      // and the instance remain of the parameters of RamDisk.
      return "0x10000000,0x1FFFFFFF,0";
    case NodeKind::BbsPath:
      return "1,0102";
    case NodeKind::BBS:
      return "HD,Disk0,0";
    case NodeKind::Sata:
      return "0,0xFFFF,0";
  }
  // Reached only with a value that is none of the enumerators; without it the function would run
  // off its end.
  return "";
}

// No other pool block may be live during the call, because the last check counts the whole pool.
// It also runs for a null result, so a text that the converter rejects must not leave a block
// behind.
ByteVector NodeTest::ConvertNode(const std::u16string &Text) {
  EFI_DEVICE_PATH_PROTOCOL *Node = ConvertTextToDeviceNode(Text.c_str());
  ByteVector Bytes = NodeBytes(Node);
  if (Node != nullptr) {
    EXPECT_GE(Bytes.size(), 4u) << "a node shorter than its header";
    // An allocation longer or shorter than the node's Length fails here, even when the bytes
    // themselves are right.
    EXPECT_EQ(Pool().BlockSize(Node), Bytes.size()) << "Length and allocation differ";
    PoolFree(Node);
  }
  EXPECT_EQ(Pool().LiveBlocks(), 0u) << "after converting the node text";
  return Bytes;
}

ByteVector NodeTest::ConvertPath(const std::u16string &Text) {
  EFI_DEVICE_PATH_PROTOCOL *Path = ConvertTextToDevicePath(Text.c_str());
  // Stays empty for a null result. A well-formed path cannot be mistaken for that, as it holds at
  // least the four bytes of its end node.
  ByteVector Bytes;
  if (Path != nullptr) {
    EXPECT_TRUE(DevicePathIsWellFormed(Path));
    Bytes = PathBytes(Path);
    // The size has to agree three ways: as GetDevicePathSize reports it, as the number of bytes
    // copied and as the size of the block.
    EXPECT_EQ(GetDevicePathSize(Path), Bytes.size());
    EXPECT_EQ(Pool().BlockSize(Path), Bytes.size()) << "path size and allocation differ";
    PoolFree(Path);
  }
  EXPECT_EQ(Pool().LiveBlocks(), 0u) << "after converting the path text";
  return Bytes;
}

void NodeTest::ExpectNodes(const std::vector<NodeCase> &Cases) {
  for (const NodeCase &Case : Cases) {
    // The trace names the row that failed. Cutting at kTraceCharacters is harmless for shorter
    // texts, since substr stops at their end.
    SCOPED_TRACE(Narrow(std::u16string_view(Case.Text).substr(0, kTraceCharacters)));
    // Comparing as text makes a failure print both byte strings in hexadecimal. The expected bytes
    // go through HexBytes and back, so both sides are written by HexText in the same form. A
    // mismatch does not stop the loop, and the remaining rows still run.
    EXPECT_EQ(HexText(ConvertNode(Case.Text)), HexText(HexBytes(Case.Bytes)));
  }
}
