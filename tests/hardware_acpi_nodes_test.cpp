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

namespace {

// The registry text and the EFI_GUID bytes it stands for.
const std::u16string kGuidText = u"D487DDB4-008B-11D9-AFDC-001083FFCA4D";
const std::string kGuidBytes = "B4 DD 87 D4 8B 00 D9 11 AF DC 00 10 83 FF CA 4D";

class HardwareAcpiTest : public NodeTest {};

TEST_F(HardwareAcpiTest, BuildsHardwareNodes) {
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
  EXPECT_EQ(TextToVendorNode(Text.data(), NodeKindInfo{3, 10, 0}, &Vendor), EFI_SUCCESS);
  EXPECT_EQ(HexText(NodeBytes(Vendor)), HexText(HexBytes("03 0A 15 00" + kGuidBytes + "FF")));
  PoolFree(Vendor);
}

TEST_F(HardwareAcpiTest, BuildsAcpiNodes) {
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
  struct Case {
    std::u16string Text;
    UINT32 Expected;
  };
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
    Exact[Entry.Text.size()] = 0;
    EXPECT_EQ(TextToEisaId(Exact.get()), Entry.Expected) << Narrow(Entry.Text);
  }
}

// At the 16-bit Length limit a node is built; one past it the builder gives
// null and writes nothing.
TEST_F(HardwareAcpiTest, VendorNodeStopsAtTheLengthLimit) {
  std::u16string Data(2 * 65515, u'5');
  ByteVector Full = ConvertNode(u"VenHw(" + kGuidText + u"," + Data + u")");
  ASSERT_EQ(Full.size(), 65535u);
  EXPECT_EQ(Full[2], 0xFF);
  EXPECT_EQ(Full[3], 0xFF);
  EXPECT_EQ(Full[20], 0x55);
  EXPECT_EQ(Full.back(), 0x55);
  // 131,029 characters still need 65,515 bytes (and stay zero, being odd).
  ByteVector Odd = ConvertNode(u"VenHw(" + kGuidText + u"," + Data.substr(1) + u")");
  ASSERT_EQ(Odd.size(), 65535u);
  EXPECT_EQ(Odd.back(), 0x00);
  EXPECT_TRUE(ConvertNode(u"VenHw(" + kGuidText + u"," + Data + u"5)").empty());
  EXPECT_TRUE(ConvertNode(u"VenHw(" + kGuidText + u"," + Data + u"55)").empty());
}

TEST_F(HardwareAcpiTest, ExpandedAcpiNodeStopsAtTheLengthLimit) {
  // 65,516 string characters in all, spread over the three strings.
  std::u16string Hid(30000, u'H'), Cid(20000, u'C'), Uid(15516, u'U');
  ByteVector Full =
      ConvertNode(u"AcpiEx(PNP0A03,PNP0A08,1," + Hid + u"," + Cid + u"," + Uid + u")");
  ASSERT_EQ(Full.size(), 65535u);
  EXPECT_EQ(Full[16], 'H');
  EXPECT_EQ(Full[16 + 30000], 0);
  EXPECT_EQ(Full[17 + 30000], 'U');
  EXPECT_EQ(Full[17 + 30000 + 15516], 0);
  EXPECT_EQ(Full[18 + 30000 + 15516], 'C');
  EXPECT_EQ(Full[65533], 'C');
  EXPECT_EQ(Full[65534], 0);
  EXPECT_TRUE(
      ConvertNode(u"AcpiEx(PNP0A03,PNP0A08,1," + Hid + u"," + Cid + u"," + Uid + u"U)").empty());

  std::u16string ExpUid(65516, u'U');
  ByteVector Exp = ConvertNode(u"AcpiExp(PNP0A03,0," + ExpUid + u")");
  ASSERT_EQ(Exp.size(), 65535u);
  EXPECT_EQ(Exp[16], 0);
  EXPECT_EQ(Exp[17], 'U');
  EXPECT_EQ(Exp[65532], 'U');
  EXPECT_EQ(Exp[65533], 0);
  EXPECT_EQ(Exp[65534], 0);
  EXPECT_TRUE(ConvertNode(u"AcpiExp(PNP0A03,0," + ExpUid + u"U)").empty());
}

TEST_F(HardwareAcpiTest, AcpiAddressNodeStopsAtTheLengthLimit) {
  auto Addresses = [](size_t Count) {
    std::u16string Text = u"AcpiAdr(";
    for (size_t Index = 0; Index < Count; Index++) {
      Text += Index == 0 ? u"" : u",";
      Text += Index + 1 == Count ? u"0x11223344" : u"7";
    }
    return Text + u")";
  };
  ByteVector Full = ConvertNode(Addresses(16382));
  ASSERT_EQ(Full.size(), 65532u);
  EXPECT_EQ(HexText(ByteVector(Full.begin(), Full.begin() + 8)), "02 03 FC FF 07 00 00 00");
  EXPECT_EQ(HexText(ByteVector(Full.end() - 4, Full.end())), "44 33 22 11");
  EXPECT_TRUE(ConvertNode(Addresses(16383)).empty());
}

// Failing each allocation in turn: a builder gives null or its whole node,
// and never leaves a block behind (the growing address node included).
TEST_F(HardwareAcpiTest, AllocationFailureGivesNullOrTheWholeNode) {
  const std::vector<std::u16string> Texts = {
      u"Pci(0x8,0x1)",
      u"PcCard(1)",
      u"MemoryMapped(1,2,3)",
      u"VenHw(" + kGuidText + u",01)",
      u"Ctrl(1)",
      u"BMC(1,2)",
      u"Acpi(PNP0A03,1)",
      u"PciRoot(1)",
      u"AcpiEx(A,B,1,C,D,E)",
      u"AcpiExp(A,B,C)",
      u"AcpiAdr(1,2,3,4)",
  };
  for (const std::u16string &Text : Texts) {
    const ByteVector Whole = ConvertNode(Text);
    ASSERT_FALSE(Whole.empty()) << Narrow(Text);
    for (bool Persistent : {false, true}) {
      for (uint64_t Failing = 1;; Failing++) {
        uint64_t CallsBefore = Pool().AllocationCalls();
        Pool().FailAllocation(Failing, Persistent);
        ByteVector Result = ConvertNode(Text);
        uint64_t Calls = Pool().AllocationCalls() - CallsBefore;
        Pool().FailAllocation(0);
        if (Calls < Failing) {
          EXPECT_EQ(Result, Whole) << Narrow(Text);
          break;
        }
        EXPECT_TRUE(Result.empty()) << Narrow(Text) << " with allocation " << Failing << " failing";
      }
    }
  }
}

}  // namespace
