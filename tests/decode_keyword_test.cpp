// The decoder over every keyword of the node table: each text converts to
// bytes that decode to the expected text, which is written in the keyword's
// own form (or a form that fixes more of the node, such as PciRoot for an
// ACPI node of PNP0A03), never in a generic one unless the text was generic
// or the node is one that no keyword form reproduces; and the decoded text
// converts back to the same bytes.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "decode_support.h"
#include "host/decode/device_path_decoder.h"
#include "host/decode/node_forms.h"

namespace {

using devpath::DecodeDeviceNode;
using devpath::DecodeDevicePath;
using devpath::NodeKindRow;
using devpath::NodeKindRows;

// The converter reads Text, and Decoded is what the decoder must write for the resulting bytes.
// The two differ where the converter narrows or fills in a value: Unit(300) keeps the low byte,
// 300 - 256 = 44, and so reads back as Unit(0x2C). Decoded must convert to the same bytes as Text,
// because the round trip below feeds the decoder's output back to the converter.
struct DecodeCase {
  // Must start with a keyword followed by "(", since KeywordOf cuts the keyword out of it for the
  // coverage check and the row lookup.
  std::u16string Text;
  // May carry another keyword than Text, or none at all: MediaPath(4,41000000) is expected back as
  // the bare file path A.
  std::u16string Decoded;
};

// Written in upper case because that is how the decoder is expected to print it; the VenHw case
// that gives the same GUID in lower case relies on this. As a vendor GUID it keeps the vendor
// keyword, whereas the GUID in the VenMsg case that starts with E0C14753 turns into VenPcAnsi().
const std::u16string kGuid = u"D487DDB4-008B-11D9-AFDC-001083FFCA4D";
// The expected value where a GUID argument is left out, as in VenHw() and FvFile().
const std::u16string kZeroGuid = u"00000000-0000-0000-0000-000000000000";

// Expected texts worked out by hand from the converter's rules: numbers in
// 0x hexadecimal (decimal for VLANs, UART rates and bits, IPv6 prefixes and
// HD partition numbers), words where the converter has them for the value.
const std::vector<DecodeCase> &KeywordCases() {
  // Built on the first call and shared by the tests after that. Path(1,1,0108) shows how a generic
  // text gains a keyword: type 1 and subtype 1 make a PCI node, and its data bytes 01 08 are
  // function 1 and device 8, hence Pci(0x8,0x1). In AcpiPath(1,D041030A00000000) the bytes D0 41
  // 03 0A are the little-endian hardware ID 0x0A0341D0, which is PNP0A03, and the zero UID after
  // it completes PciRoot(0x0). ParallelPort(0x100000001) keeps the low 32 bits and gives 0x1.
  static const std::vector<DecodeCase> Cases = {
      {u"Path(0x6,0x2,0102)", u"Path(0x6,0x2,0102)"},
      {u"Path(1,1,0108)", u"Pci(0x8,0x1)"},
      {u"Path(0x80,0,)", u"Path(0x80,0x0)"},
      {u"HardwarePath(1,0108)", u"Pci(0x8,0x1)"},
      {u"HardwarePath(0x7,AB)", u"HardwarePath(0x7,AB)"},
      {u"Pci(0x8,0x1)", u"Pci(0x8,0x1)"},
      {u"Pci(31,7)", u"Pci(0x1F,0x7)"},
      {u"Pci(0x100,0)", u"Pci(0x0,0x0)"},
      {u"PcCard(3)", u"PcCard(0x3)"},
      {u"MemoryMapped(0xB,0x1000,0x1FFF)", u"MemoryMapped(0xB,0x1000,0x1FFF)"},
      {u"MemoryMapped(0x100000001,18446744073709551615,0)",
       u"MemoryMapped(0x1,0xFFFFFFFFFFFFFFFF,0x0)"},
      {u"VenHw(" + kGuid + u",0102)", u"VenHw(" + kGuid + u",0102)"},
      {u"VenHw(" + kGuid + u")", u"VenHw(" + kGuid + u")"},
      {u"VenHw(d487ddb4-008b-11d9-afdc-001083ffca4d,ABC)", u"VenHw(" + kGuid + u",0000)"},
      {u"VenHw()", u"VenHw(" + kZeroGuid + u")"},
      {u"Ctrl(0x12345678)", u"Ctrl(0x12345678)"},
      {u"BMC(1,10)", u"BMC(0x1,0x10)"},
      {u"BMC(0x2,FEDC0000)", u"BMC(0x2,0xFEDC0000)"},
      {u"AcpiPath(5,01020304)", u"AcpiPath(0x5,01020304)"},
      {u"AcpiPath(3,01020304)", u"AcpiAdr(0x4030201)"},
      {u"AcpiPath(1,D041030A00000000)", u"PciRoot(0x0)"},
      {u"Acpi(PNP0A03,0)", u"PciRoot(0x0)"},
      {u"Acpi(pnp0a08,2)", u"PcieRoot(0x2)"},
      {u"Acpi(HWP0002,0)", u"Acpi(HWP0002,0x0)"},
      // A=1, C=3, P=16 and no product number: I0004 is no hexadecimal number.
      {u"Acpi(ACPI0004,0x1)", u"Acpi(ACP0000,0x1)"},
      {u"Acpi()", u"Acpi(,0x0)"},
      {u"PciRoot(0x0)", u"PciRoot(0x0)"},
      {u"PcieRoot(1)", u"PcieRoot(0x1)"},
      {u"Floppy(2)", u"Floppy(0x2)"},
      {u"Keyboard()", u"Keyboard(0x0)"},
      {u"Serial(0x10)", u"Serial(0x10)"},
      {u"Acpi(PNP0501,0xFFFFFFFF)", u"Serial(0xFFFFFFFF)"},
      {u"ParallelPort(0x100000001)", u"ParallelPort(0x1)"},
      {u"AcpiEx(PNP0A03,PNP0A08,5,AB,CD,EF)", u"AcpiEx(PNP0A03,PNP0A08,0x5,AB,CD,EF)"},
      {u"AcpiEx(PNP0A03,,0,,,)", u"AcpiExp(PNP0A03,0,)"},
      {u"AcpiExp(PNP0A03,0,UIDX)", u"AcpiExp(PNP0A03,0,UIDX)"},
      {u"AcpiExp(PNP0A03,PNP0A08,U)", u"AcpiExp(PNP0A03,PNP0A08,U)"},
      {u"AcpiAdr(1,2,3)", u"AcpiAdr(0x1,0x2,0x3)"},
      {u"AcpiAdr()", u"AcpiAdr(0x0)"},
      {u"Msg(1,ABC)", u"Msg(0x1,AB)"},
      {u"Msg(0x40,)", u"Msg(0x40)"},
      {u"Ata(Secondary,Slave,3)", u"Ata(Secondary,Slave,0x3)"},
      {u"Ata(2,1,0x10)", u"Ata(0x2,Slave,0x10)"},
      {u"Ata(secondary,slave,0)", u"Ata(Primary,Master,0x0)"},
      {u"Scsi(1,0)", u"Scsi(0x1,0x0)"},
      {u"Fibre(0x102,1)", u"Fibre(0x102,0x1)"},
      {u"FibreEx(0x102,1)", u"FibreEx(0x102,0x1)"},
      {u"I1394(10)", u"I1394(0x10)"},
      {u"USB(0x1FF,2)", u"USB(0xFF,0x2)"},
      {u"I2O(5)", u"I2O(0x5)"},
      {u"Infiniband(0," + kGuid + u",1,2,3)", u"Infiniband(0x0," + kGuid + u",0x1,0x2,0x3)"},
      {u"VenMsg(" + kGuid + u",AABB)", u"VenMsg(" + kGuid + u",AABB)"},
      {u"VenMsg(E0C14753-F9BE-11D2-9A0C-0090273FC14D)", u"VenPcAnsi()"},
      {u"VenPcAnsi()", u"VenPcAnsi()"},
      {u"VenVt100()", u"VenVt100()"},
      {u"VenVt100Plus()", u"VenVt100Plus()"},
      {u"VenUtf8(1,2)", u"VenUtf8()"},
      {u"UartFlowCtrl(XonXoff)", u"UartFlowCtrl(XonXoff)"},
      {u"UartFlowCtrl(Hardware)", u"UartFlowCtrl(Hardware)"},
      {u"UartFlowCtrl(2)", u"UartFlowCtrl(None)"},
      {u"SAS(0x102,0,5,SAS,Internal,Direct,0,0)",
       u"SAS(0x102,0x0,0x5,SAS,Internal,Direct,0x0,0x0)"},
      {u"SAS(1,2,3,NoTopology,,,,7)", u"SAS(0x1,0x2,0x3,NoTopology,,,,0x7)"},
      {u"SAS(0x5000C500A1B2C3D4,0,1,SATA,External,Expanded,1,0)",
       u"SAS(0x5000C500A1B2C3D4,0x0,0x1,SATA,External,Expanded,0x1,0x0)"},
      {u"SAS(0,0,0,0x123)", u"SAS(0x0,0x0,0x0,0x123,,,,0x0)"},
      // Bay 257 keeps the low 8 bits of 256 in the word: bay 1.
      {u"SAS(0,0,0,SAS,Internal,3,257)", u"SAS(0x0,0x0,0x0,SAS,Internal,0x3,0x1,0x0)"},
      {u"SAS(0,0,0,SATA,External,Direct,256)", u"SAS(0x0,0x0,0x0,SATA,External,Direct,0x100,0x0)"},
      {u"SasEx(0x102,0,5,SATA,External,Expanded,3)",
       u"SasEx(0x102,0x0,0x5,SATA,External,Expanded,0x3)"},
      {u"NVMe(1,00-11-22-33-44-55-66-77)", u"NVMe(0x1,00-11-22-33-44-55-66-77)"},
      {u"NVMe(1,11-22)", u"NVMe(0x1,11-22-00-00-00-00-00-00)"},
      {u"UFS(0,1)", u"UFS(0x0,0x1)"},
      {u"SD(0)", u"SD(0x0)"},
      {u"eMMC(1)", u"eMMC(0x1)"},
      {u"DebugPort()", u"DebugPort()"},
      {u"MAC(A1B2C3D4E5F6,1)", u"MAC(A1B2C3D4E5F6,0x1)"},
      {u"MAC(A1B2C3D4E5F6)", u"MAC(A1B2C3D4E5F6,0x0)"},
      {u"MAC(A1:B2:C3:D4:E5:F6,1)", u"MAC(000000000000,0x1)"},
      {u"MAC(" + std::u16string(64, u'A') + u",6)", u"MAC(" + std::u16string(64, u'A') + u",0x6)"},
      {u"IPv4(192.168.0.2,TCP,Static,192.168.0.1,192.168.0.254,255.255.255.0)",
       u"IPv4(192.168.0.2,TCP,Static,192.168.0.1,192.168.0.254,255.255.255.0)"},
      {u"IPv4(192.168.0.2,UDP,DHCP,192.168.0.1,192.168.0.254)",
       u"IPv4(192.168.0.2,UDP,DHCP,192.168.0.1,0.0.0.0,0.0.0.0)"},
      {u"IPv4(192.168.0.2,0x11)", u"IPv4(192.168.0.2,UDP,DHCP,0.0.0.0,0.0.0.0,0.0.0.0)"},
      {u"IPv4(10.0.0.1,tcp)", u"IPv4(10.0.0.1,0x0,DHCP,0.0.0.0,0.0.0.0,0.0.0.0)"},
      {u"IPv6(::1,UDP,StatelessAutoConfigure,fe80::1,64,fe80::fffe)",
       u"IPv6(::1,UDP,StatelessAutoConfigure,fe80::1,64,fe80::fffe)"},
      {u"IPv6(::1,TCP)", u"IPv6(::1,TCP,StatefulAutoConfigure,::,0,::)"},
      {u"IPv6(1:0:0:2:0:0:0:3,6,Static,1:2:3:4:5:6:7:8,128,2001:db8::)",
       u"IPv6(1:0:0:2::3,TCP,Static,1:2:3:4:5:6:7:8,128,2001:db8::)"},
      {u"Uart(DEFAULT,DEFAULT,D,D)", u"Uart(115200,8,D,D)"},
      {u"Uart(115200,8,Even,2)", u"Uart(115200,8,E,2)"},
      {u"Uart(0x1C200,7,3,1.5)", u"Uart(115200,7,O,1.5)"},
      {u"Uart(9600,7,6,4)", u"Uart(9600,7,6,4)"},
      {u"UsbClass()", u"UsbClass(0xFFFF,0xFFFF,0xFF,0xFF,0xFF)"},
      {u"UsbClass(0x46D,0xC52B,3,1,2)", u"UsbHID(0x46D,0xC52B,0x1,0x2)"},
      {u"UsbClass(1,2,0xFE,2,3)", u"UsbIrdaBridge(0x1,0x2,0x3)"},
      {u"UsbClass(1,2,0xFE,4,3)", u"UsbClass(0x1,0x2,0xFE,0x4,0x3)"},
      {u"UsbAudio(1,2,0x1FF)", u"UsbAudio(0x1,0x2,0xFF,0xFF)"},
      {u"UsbCDCControl(0x1234,0x5678,0x2)", u"UsbCDCControl(0x1234,0x5678,0x2,0xFF)"},
      {u"UsbHID(0x46D,,1,2)", u"UsbHID(0x46D,0xFFFF,0x1,0x2)"},
      {u"UsbImage(1,2,3,4)", u"UsbImage(0x1,0x2,0x3,0x4)"},
      {u"UsbPrinter(1,2,3,4)", u"UsbPrinter(0x1,0x2,0x3,0x4)"},
      {u"UsbMassStorage(0x1234,0x5678,0x6,0x50)", u"UsbMassStorage(0x1234,0x5678,0x6,0x50)"},
      {u"UsbHub(1,2,0,0)", u"UsbHub(0x1,0x2,0x0,0x0)"},
      {u"UsbCDCData(1,2,0,0)", u"UsbCDCData(0x1,0x2,0x0,0x0)"},
      {u"UsbSmartCard(1,2,0,0)", u"UsbSmartCard(0x1,0x2,0x0,0x0)"},
      {u"UsbVideo(1,2,1,0)", u"UsbVideo(0x1,0x2,0x1,0x0)"},
      {u"UsbDiagnostic(1,2,1,1)", u"UsbDiagnostic(0x1,0x2,0x1,0x1)"},
      {u"UsbWireless(1,2,1,1)", u"UsbWireless(0x1,0x2,0x1,0x1)"},
      {u"UsbDeviceFirmwareUpdate(1,2,3)", u"UsbDeviceFirmwareUpdate(0x1,0x2,0x3)"},
      {u"UsbIrdaBridge(1,2,0)", u"UsbIrdaBridge(0x1,0x2,0x0)"},
      {u"UsbTestAndMeasurement(1,2,1)", u"UsbTestAndMeasurement(0x1,0x2,0x1)"},
      {u"UsbWwid(0x46D,2,1,AB)", u"UsbWwid(0x46D,0x2,0x1,\"AB\")"},
      {u"UsbWwid(1,2,3,\"\"x\"\")", u"UsbWwid(0x1,0x2,0x3,\"\"x\"\")"},
      {u"UsbWwid(1,2,3,\")", u"UsbWwid(0x1,0x2,0x3,\"\"\")"},
      {u"UsbWwid(,,,)", u"UsbWwid(0x0,0x0,0x0,\"\")"},
      {u"Unit(300)", u"Unit(0x2C)"},
      {u"iSCSI(iqn.x,1,0x102,CRC32C,None,CHAP_UNI,TCP)",
       u"iSCSI(iqn.x,0x1,0x102,CRC32C,None,CHAP_UNI,TCP)"},
      {u"iSCSI(t,0,0,,,,UDP)", u"iSCSI(t,0x0,0x0,None,None,CHAP_BI,UDP)"},
      {u"iSCSI(iqn.2001-04.com.example:disk,1,0,None,CRC32C,None,TCP)",
       u"iSCSI(iqn.2001-04.com.example:disk,0x1,0x0,None,CRC32C,None,TCP)"},
      {u"Vlan(100)", u"Vlan(100)"},
      {u"Dns(10.0.0.1,10.0.0.2)", u"Dns(10.0.0.1,10.0.0.2)"},
      {u"Dns(fe80::1,::2)", u"Dns(fe80::1,::2)"},
      {u"Dns(::1,10.0.0.1)", u"Dns(::1,::)"},
      {u"Uri(abc)", u"Uri(abc)"},
      {u"Uri(http://boot.example/image.efi)", u"Uri(http://boot.example/image.efi)"},
      {u"Uri()", u"Uri()"},
      {u"Bluetooth(A1B2C3D4E5F6)", u"Bluetooth(A1B2C3D4E5F6)"},
      {u"Wi-Fi(MyNet)", u"Wi-Fi(MyNet)"},
      {u"Wi-Fi(" + std::u16string(40, u'n') + u")", u"Wi-Fi(" + std::u16string(32, u'n') + u")"},
      {u"BluetoothLE(A1B2C3D4E5F6,1)", u"BluetoothLE(A1B2C3D4E5F6,0x1)"},
      {u"MediaPath(5,0102)", u"MediaPath(0x5,0102)"},
      {u"MediaPath(4,41000000)", u"A"},
      {u"HD(1,MBR,0xABCDEF,0x800,0x1000)", u"HD(1,MBR,0xABCDEF,0x800,0x1000)"},
      {u"HD(1,GPT," + kGuid + u",0x800,0x100000)", u"HD(1,GPT," + kGuid + u",0x800,0x100000)"},
      {u"HD(3,mbr,0x1,0x800,0x1000)", u"HD(3,0x0,,0x800,0x1000)"},
      {u"HD(2,0x2,0,0,0)", u"HD(2,0x2,,0x0,0x0)"},
      {u"CDROM(0,0x800,0x1000)", u"CDROM(0x0,0x800,0x1000)"},
      {u"VenMedia(" + kGuid + u",01)", u"VenMedia(" + kGuid + u",01)"},
      {u"Media(" + kGuid + u")", u"Media(" + kGuid + u")"},
      {u"Fv(" + kGuid + u")", u"Fv(" + kGuid + u")"},
      {u"FvFile()", u"FvFile(" + kZeroGuid + u")"},
      {u"Offset(0x10,0x1F)", u"Offset(0x10,0x1F)"},
      {u"RamDisk(0x1000,0x1FFF,0,77AB535A-45FC-624B-5560-F7B281D1F96E)",
       u"VirtualDisk(0x1000,0x1FFF,0x0)"},
      {u"RamDisk(0x10000000,0x1FFFFFFF,0," + kGuid + u")",
       u"RamDisk(0x10000000,0x1FFFFFFF,0x0," + kGuid + u")"},
      {u"VirtualDisk(0x1000,0x1FFF,0)", u"VirtualDisk(0x1000,0x1FFF,0x0)"},
      {u"VirtualCD(0x1000,0x1FFF,1)", u"VirtualCD(0x1000,0x1FFF,0x1)"},
      {u"PersistentVirtualDisk(0,0,0)", u"PersistentVirtualDisk(0x0,0x0,0x0)"},
      {u"PersistentVirtualCD(0,0,0)", u"PersistentVirtualCD(0x0,0x0,0x0)"},
      {u"BbsPath(1,0102)", u"BbsPath(0x1,0102)"},
      {u"BBS(HD,Disk,0)", u"BBS(HD,Disk,0x0)"},
      {u"BBS(0x80,,0x1)", u"BBS(0x80,,0x1)"},
      {u"BBS(Usb,X,0)", u"BBS(0x0,X,0x0)"},
      {u"Sata(1)", u"Sata(0x1,0xFFFF,0x0)"},
      {u"Sata(1, ,2)", u"Sata(0x1,0x0,0x2)"},
  };
  // The table lives until the program ends, so callers may hold references to its entries.
  return Cases;
}

// The keyword a text starts with, up to its "(".
std::u16string KeywordOf(const std::u16string &Text) {
  // The first "(" is the one that counts; an argument may hold more of them without changing the
  // keyword.
  size_t Open = Text.find(u'(');
  // The npos test is needed because substr(0, npos) would return the whole text, and a file path
  // such as A would then be looked up as if it were a keyword.
  return Open == std::u16string::npos ? std::u16string() : Text.substr(0, Open);
}

// Finds the table row behind a text's keyword. The tests check the result for null before they use
// it, since a text need not start with a known keyword.
const NodeKindRow *RowOf(const std::u16string &Text) {
  return devpath::FindNodeKind(KeywordOf(Text));
}

// Adds nothing to DecodeTest; TEST_F takes the suite name from the class, so these tests run under
// a name of their own.
class DecodeKeywordTest : public DecodeTest {};

// Guards the case table, not the decoder. The other two tests walk the cases, so a keyword added
// to the node table without a case would pass through them unnoticed; here it fails by name.
TEST_F(DecodeKeywordTest, EveryKeywordHasCases) {
  // A set, because a keyword may have several cases: the three Path cases leave one entry. Its
  // count is therefore 0 or 1, and comparing with 1 is a plain membership test.
  std::set<std::u16string> Covered;
  for (const DecodeCase &Case : KeywordCases()) {
    Covered.insert(KeywordOf(Case.Text));
  }
  for (const NodeKindRow &Row : NodeKindRows()) {
    // EXPECT lets the loop go on, so one run reports every keyword that lacks a case. The match is
    // exact, including upper and lower case.
    EXPECT_EQ(Covered.count(std::u16string(Row.Keyword)), 1u) << "no decoder case for " << Row.Name;
  }
}

// Each keyword names its own row, compared exactly: no other letter case,
// no prefix or longer text, nothing for text that starts outside ASCII.
TEST_F(DecodeKeywordTest, EveryKeywordFindsItsRowAndNearMissesNone) {
  for (const NodeKindRow &Row : devpath::NodeKindRows()) {
    EXPECT_EQ(devpath::FindNodeKind(Row.Keyword), &Row) << Row.Name;
    std::u16string Longer = std::u16string(Row.Keyword) + u"X";
    EXPECT_EQ(devpath::FindNodeKind(Longer), nullptr) << Row.Name;
  }
  for (std::u16string_view Text : {u"", u"pci", u"PCI", u"Pc", u"Pci ", u" Pci", u"\u00C4Pci"}) {
    EXPECT_EQ(devpath::FindNodeKind(Text), nullptr);
  }
}

TEST_F(DecodeKeywordTest, KeywordNodesDecodeToTheirFormAndBack) {
  for (const DecodeCase &Case : KeywordCases()) {
    SCOPED_TRACE(Shown(Case.Text));
    std::optional<ByteVector> Bytes = ConvertPath(Case.Text);
    ASSERT_TRUE(Bytes.has_value());
    pi::Expected<std::u16string> Decoded = DecodeDevicePath(*Bytes);
    ASSERT_TRUE(Decoded.Ok()) << Decoded.Error().Message;
    EXPECT_EQ(Shown(*Decoded), Shown(Case.Decoded));
    std::optional<ByteVector> Again = ConvertPath(*Decoded);
    ASSERT_TRUE(Again.has_value());
    EXPECT_EQ(HexText(*Again), HexText(*Bytes));
  }
}

TEST_F(DecodeKeywordTest, KeywordNodesNeverDecodeToAGenericForm) {
  for (const DecodeCase &Case : KeywordCases()) {
    SCOPED_TRACE(Shown(Case.Text));
    const NodeKindRow *Built = RowOf(Case.Text);
    ASSERT_NE(Built, nullptr);
    if (Built->IsGeneric()) {
      continue;
    }
    std::optional<ByteVector> Node = ConvertNode(Case.Text);
    ASSERT_TRUE(Node.has_value());
    pi::Expected<std::u16string> Decoded = DecodeDeviceNode(*Node);
    ASSERT_TRUE(Decoded.Ok()) << Decoded.Error().Message;
    const NodeKindRow *Written = RowOf(*Decoded);
    ASSERT_NE(Written, nullptr) << Shown(*Decoded);
    EXPECT_FALSE(Written->IsGeneric()) << Shown(*Decoded);
    EXPECT_EQ(Written->Type, Built->Type);
    EXPECT_EQ(Written->SubType, Built->SubType);
    EXPECT_EQ(ConvertNode(*Decoded), Node);
  }
}

}  // namespace
