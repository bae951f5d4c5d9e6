// Hardware and ACPI nodes, the vendor node and the compressed EISA identifier.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "devpath_text/devpath_text.h"
#include "devpath_text/node_builders.h"
#include "node_test.h"
#include "support/memory.h"
#include "test_bytes.h"
#include "test_text.h"

namespace {

// The registry text and the EFI_GUID bytes it stands for.
const std::u16string kGuidText = u"D487DDB4-008B-11D9-AFDC-001083FFCA4D";
// The first three GUID fields are stored little-endian, so D487DDB4 becomes B4 DD 87 D4 and 11D9
// becomes D9 11; the last eight bytes keep their written order.
const std::string kGuidBytes = "B4 DD 87 D4 8B 00 D9 11 AF DC 00 10 83 FF CA 4D";

class HardwareAcpiTest : public NodeTest {};

// Expected bytes start with type, subtype and a little-endian 16-bit length that counts the four
// header bytes, so Pci has length 6 with two bytes of payload.
TEST_F(HardwareAcpiTest, BuildsHardwareNodes) {
  // Pci stores the function before the device and keeps the low 8 bits, so 0x100 becomes 00; a
  // third parameter is ignored. The first MemoryMapped value keeps its low 32 bits, while a range
  // value too large for 64 bits becomes all ones. Ctrl reads abc without a 0x prefix as 0, but the
  // BMC address is hexadecimal either way, so 10 and 0x10 agree.
  ExpectNodes({
      {u"Pci(0x8,0x1)", "01 01 06 00 01 08"},
      {u"Pci(0x1F,0x7)", "01 01 06 00 07 1F"},
      {u"Pci()", "01 01 06 00 00 00"},
      {u"Pci(0x100,0)", "01 01 06 00 00 00"},
      {u"Pci(31,7,9)", "01 01 06 00 07 1F"},
      {u"PcCard(3)", "01 02 05 00 03"},
      {u"MemoryMapped(0xB,0x1000,0x1FFF)",
       "01 03 18 00 0B 00 00 00 00 10 00 00 00 00 00 00 FF 1F 00 00 00 00 00 00"},
      {u"MemoryMapped(0x100000001,18446744073709551615,99999999999999999999)",
       "01 03 18 00 01 00 00 00 FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF"},
      {u"MemoryMapped()",
       "01 03 18 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"},
      {u"Ctrl(0x12345678)", "01 05 08 00 78 56 34 12"},
      {u"Ctrl(abc)", "01 05 08 00 00 00 00 00"},
      {u"BMC(1,10)", "01 06 0D 00 01 10 00 00 00 00 00 00 00"},
      {u"BMC(1,0x10)", "01 06 0D 00 01 10 00 00 00 00 00 00 00"},
      {u"BMC(0x2,FEDC0000)", "01 06 0D 00 02 00 00 DC FE 00 00 00 00"},
  });
}

TEST_F(HardwareAcpiTest, BuildsVendorNodes) {
  // Data room is the digit count halved and rounded up: ABC gives 4 + 16 + 2 = 0x16. A GUID in
  // braces is stored as zeros, yet the data after it is still read. With an empty data parameter,
  // a later FF is not taken up.
  ExpectNodes({
      {u"VenHw(" + kGuidText + u",0102)", "01 04 16 00" + kGuidBytes + "01 02"},
      {u"VenHw(" + kGuidText + u",aBcD)", "01 04 16 00" + kGuidBytes + "AB CD"},
      // Odd or non-hexadecimal data: the node has room for it, but stays zero.
      {u"VenHw(" + kGuidText + u",ABC)", "01 04 16 00" + kGuidBytes + "00 00"},
      {u"VenHw(" + kGuidText + u",01G2)", "01 04 16 00" + kGuidBytes + "00 00"},
      {u"VenHw(" + kGuidText + u")", "01 04 14 00" + kGuidBytes},
      {u"VenHw(" + kGuidText + u",,FF)", "01 04 14 00" + kGuidBytes},
      {u"VenHw({" + kGuidText + u"},01)",
       "01 04 15 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 01"},
      {u"VenHw()", "01 04 14 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"},
  });
  // The same routine serves other classes with their own type and subtype.
  std::u16string Text = kGuidText + u",FF";
  EFI_DEVICE_PATH_PROTOCOL *Vendor = nullptr;
  // The routine gets only the parameter list, without a node name or parentheses; 3 and 10 become
  // the leading bytes 03 0A.
  EXPECT_EQ(TextToVendorNode(Text.data(), NodeKindInfo{3, 10, 0}, &Vendor), EFI_SUCCESS);
  EXPECT_EQ(HexText(NodeBytes(Vendor)), HexText(HexBytes("03 0A 15 00" + kGuidBytes + "FF")));
  // The node comes from the pool and belongs to the caller.
  PoolFree(Vendor);
}

TEST_F(HardwareAcpiTest, BuildsAcpiNodes) {
  // The named forms differ from Acpi only in supplying a fixed HID, so PciRoot(0x0) and
  // Acpi(PNP0A03,0) give the same bytes. The UID keeps its low 32 bits: 0x100000001 becomes 1.
  ExpectNodes({
      {u"PciRoot(0x0)", "02 01 0C 00 D0 41 03 0A 00 00 00 00"},
      {u"Acpi(PNP0A03,0)", "02 01 0C 00 D0 41 03 0A 00 00 00 00"},
      {u"Acpi(pnp0a03,0)", "02 01 0C 00 D0 41 03 0A 00 00 00 00"},
      {u"PcieRoot(1)", "02 01 0C 00 D0 41 08 0A 01 00 00 00"},
      {u"Floppy(2)", "02 01 0C 00 D0 41 04 06 02 00 00 00"},
      {u"Keyboard()", "02 01 0C 00 D0 41 01 03 00 00 00 00"},
      {u"Serial(0x10)", "02 01 0C 00 D0 41 01 05 10 00 00 00"},
      {u"ParallelPort(0x100000001)", "02 01 0C 00 D0 41 01 04 01 00 00 00"},
      // A=1, C=3, P=16: 0x0470; "I0004" is no hexadecimal number.
      {u"Acpi(ACPI0004,0x1)", "02 01 0C 00 70 04 00 00 01 00 00 00"},
      {u"Acpi(PNP0501,0xFFFFFFFF)", "02 01 0C 00 D0 41 01 05 FF FF FF FF"},
      {u"Acpi()", "02 01 0C 00 00 00 00 00 00 00 00 00"},
  });
}

TEST_F(HardwareAcpiTest, BuildsExpandedAcpiNodes) {
  // The numeric UID also moves, to before the CID. Empty strings still take a terminator each, so
  // AcpiEx() has length 16 + 3 = 0x13. AcpiExp takes only HID, CID and a UID string, leaving the
  // numeric UID zero.
  ExpectNodes({
      // The node stores the UID string before the CID string.
      {u"AcpiEx(PNP0A03,PNP0A08,5,AB,CD,EF)",
       "02 02 19 00 D0 41 03 0A 05 00 00 00 D0 41 08 0A 41 42 00 45 46 00 43 44 00"},
      {u"AcpiEx()", "02 02 13 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"},
      // Only the low 8 bits of a character above U+00FF are kept.
      {u"AcpiEx(PNP0A03,,0,\u0141B,,)",
       "02 02 15 00 D0 41 03 0A 00 00 00 00 00 00 00 00 41 42 00 00 00"},
      {u"AcpiExp(PNP0A03,0,UIDX)",
       "02 02 17 00 D0 41 03 0A 00 00 00 00 00 00 00 00 00 55 49 44 58 00 00"},
      {u"AcpiExp(PNP0A03,PNP0A08,U)",
       "02 02 14 00 D0 41 03 0A 00 00 00 00 D0 41 08 0A 00 55 00 00"},
      {u"AcpiExp(PNP0A03,0PNP,)", "02 02 13 00 D0 41 03 0A 00 00 00 00 00 00 00 00 00 00 00"},
      {u"AcpiExp(PNP0A03)", "02 02 13 00 D0 41 03 0A 00 00 00 00 00 00 00 00 00 00 00"},
  });
}

TEST_F(HardwareAcpiTest, BuildsAcpiAddressNodes) {
  // Length is 4 + 4 per address, and one address is stored even when the first parameter is empty,
  // so the shortest node has length 8.
  ExpectNodes({
      {u"AcpiAdr(1,2,3)", "02 03 10 00 01 00 00 00 02 00 00 00 03 00 00 00"},
      {u"AcpiAdr()", "02 03 08 00 00 00 00 00"},
      {u"AcpiAdr(0x80010100)", "02 03 08 00 00 01 01 80"},
      // An empty parameter ends the list.
      {u"AcpiAdr(1,,3)", "02 03 08 00 01 00 00 00"},
      {u"AcpiAdr(,1)", "02 03 08 00 00 00 00 00"},
  });
}

TEST(EisaIdTest, CompressesIdentifiersWithoutReadingPastTheText) {
  // Expected is the numeric value; stored little-endian, 0x0A0341D0 appears in the nodes above as
  // D0 41 03 0A.
  struct Case {
    std::u16string Text;
    UINT32 Expected;
  };
  // Three letters take 5 bits apiece with A=1: PNP is 16<<10 | 14<<5 | 16 = 0x41D0. Missing
  // letters count as 0, so PN gives 0x41C0. The hexadecimal rest fills the upper half, cut to 16
  // bits.
  const std::vector<Case> Cases = {
      {u"PNP0A03", 0x0A0341D0},  {u"pnp0a03", 0x0A0341D0},
      {u"PNP0x1F", 0x001F41D0},  {u"PNPFFFFF", 0xFFFF41D0},
      {u"PNP", 0x000041D0},      {u"PN", 0x000041C0},
      {u"P", 0x00004000},        {u"", 0},
      {u"ACPI0004", 0x00000470}, {u"PNPxyz", 0x000041D0},
  };
  for (const Case &Entry : Cases) {
    // An exactly sized buffer, so a read past the terminator is caught by
    // the address sanitizer.
    auto Exact = std::make_unique<CHAR16[]>(Entry.Text.size() + 1);
    std::copy(Entry.Text.begin(), Entry.Text.end(), Exact.get());
    // The terminator is the last element, and for the empty text the only one.
    Exact[Entry.Text.size()] = 0;
    EXPECT_EQ(TextToEisaId(Exact.get()), Entry.Expected) << Narrow(Entry.Text);
  }
}

}  // namespace
