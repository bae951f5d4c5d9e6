// Storage and bus messaging nodes, converted through the public node entry
// point and compared byte for byte with layouts worked out by hand.
#include <gtest/gtest.h>

#include <string>

#include "devpath_text/devpath_text.h"
#include "node_test.h"
#include "support/memory.h"
#include "test_bytes.h"
#include "test_text.h"

namespace {

// Bytes of the SAS vendor GUID D487DDB4-008B-11D9-AFDC-001083FFCA4D.
const std::string kSasGuidBytes = "B4 DD 87 D4 8B 00 D9 11 AF DC 00 10 83 FF CA 4D";

class StorageNodesTest : public NodeTest {
 protected:
  // The 16-bit word at Offset of the node built from Text.
  uint16_t WordAt(const std::u16string &Text, size_t Offset) {
    ByteVector Bytes = ConvertNode(Text);
    EXPECT_GE(Bytes.size(), Offset + 2);
    // EXPECT_GE records a failure but lets the code run on, so this return is what keeps a short
    // node from being read past its end.
    if (Bytes.size() < Offset + 2) {
      return 0;
    }
    // Low byte first: bytes 72 02 give 0x0272.
    return static_cast<uint16_t>(Bytes[Offset] | (Bytes[Offset + 1] << 8));
  }
};

// Text that is not exactly a keyword is read as a number, so "secondary" and "Secondary " both
// give 0. Numbers too wide for their field keep the low bits: 0x1FF becomes FF and 257 becomes 01.
TEST_F(StorageNodesTest, AtaKeywordsMatchWholeParameterInExactCase) {
  ExpectNodes({
      {u"Ata(Secondary,Slave,3)", "03 01 08 00 01 01 03 00"},
      {u"Ata(Primary,Master,0)", "03 01 08 00 00 00 00 00"},
      {u"Ata(secondary,slave,0)", "03 01 08 00 00 00 00 00"},
      {u"Ata(Secondary ,Slave ,1)", "03 01 08 00 00 00 01 00"},
      {u"Ata(2,1,0x10)", "03 01 08 00 02 01 10 00"},
      {u"Ata(0x1FF,257,0x1FFFF)", "03 01 08 00 FF 01 FF FF"},
      {u"Ata()", "03 01 08 00 00 00 00 00"},
  });
}

TEST_F(StorageNodesTest, FixedFieldNodes) {
  // Scsi(70000) is 0x11170 cut to 16 bits, stored as 70 11. I1394 reads its digits as hex even
  // without a prefix, so 10 and 0x10 give the same node.
  ExpectNodes({
      {u"Scsi(0x102,7)", "03 02 08 00 02 01 07 00"},
      {u"Scsi(70000)", "03 02 08 00 70 11 00 00"},
      {u"I1394(10)", "03 04 10 00 00 00 00 00 10 00 00 00 00 00 00 00"},
      {u"I1394(0x10)", "03 04 10 00 00 00 00 00 10 00 00 00 00 00 00 00"},
      {u"I1394(1122334455667788)", "03 04 10 00 00 00 00 00 88 77 66 55 44 33 22 11"},
      {u"USB(0x1FF,2)", "03 05 06 00 FF 02"},
      {u"USB(3)", "03 05 06 00 03 00"},
      {u"I2O(0x12345678)", "03 06 08 00 78 56 34 12"},
      {u"UFS(1,2)", "03 19 06 00 01 02"},
      {u"SD(3)", "03 1A 05 00 03"},
      {u"eMMC(0x104)", "03 1D 05 00 04"},
  });
}

TEST_F(StorageNodesTest, FibreNumbersLittleEndianFibreExBigEndian) {
  // The numbers start at offset 8, after the 4-byte header and four zero bytes. Decimal 258 is
  // 0x102, which FibreEx ends with 01 02.
  ExpectNodes({
      {u"Fibre(0x102,1)",
       "03 03 18 00 00 00 00 00 02 01 00 00 00 00 00 00 01 00 00 00 00 00 00 00"},
      {u"FibreEx(0x102,1)",
       "03 15 18 00 00 00 00 00 00 00 00 00 00 00 01 02 00 00 00 00 00 00 00 01"},
      {u"Fibre(0x1122334455667788,18446744073709551615)",
       "03 03 18 00 00 00 00 00 88 77 66 55 44 33 22 11 FF FF FF FF FF FF FF FF"},
      {u"FibreEx(0x1122334455667788,258)",
       "03 15 18 00 00 00 00 00 11 22 33 44 55 66 77 88 00 00 00 00 00 00 01 02"},
  });
}

TEST_F(StorageNodesTest, InfinibandBadGuidLeavesOnlyTheGuidZero) {
  // The last three parameters as 8-byte little-endian numbers; they must come out the same whether
  // or not the GUID before them parses.
  const std::string Numbers =
      "02 00 00 00 00 00 00 00 03 00 00 00 00 00 00 00 04 00 00 00 00 00 00 00";
  ExpectNodes({
      {u"Infiniband(1,D487DDB4-008B-11D9-AFDC-001083FFCA4D,2,3,4)",
       "03 09 30 00 01 00 00 00 " + kSasGuidBytes + " " + Numbers},
      {u"Infiniband(1,{D487DDB4-008B-11D9-AFDC-001083FFCA4D},2,3,4)",
       "03 09 30 00 01 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 " + Numbers},
  });
}

TEST_F(StorageNodesTest, SasAndSasExLayouts) {
  // SAS stores address and LUN low byte first, SasEx high byte first. Both cut the third parameter
  // to 16 bits, so 0x10005 ends as 05 00. SasEx has no reserved field, so its eighth parameter
  // leaves no trace.
  ExpectNodes({
      {u"SAS(0x102,0,5,SAS,Internal,Direct,0,0)",
       "03 0A 2C 00 " + kSasGuidBytes +
           " 00 00 00 00 02 01 00 00 00 00 00 00 00 00 00 00 00 00 00 00 01 00 05 00"},
      // The eighth parameter fills the reserved field; topology ignores 5 to 7.
      {u"SAS(1,2,3,NoTopology,External,Expanded,9,7)",
       "03 0A 2C 00 " + kSasGuidBytes +
           " 07 00 00 00 01 00 00 00 00 00 00 00 02 00 00 00 00 00 00 00 00 00 03 00"},
      {u"SAS()", "03 0A 2C 00 " + kSasGuidBytes +
                     " 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"},
      {u"SasEx(0x102,0,5,SATA,External,Expanded,3)",
       "03 16 18 00 00 00 00 00 00 00 01 02 00 00 00 00 00 00 00 00 72 02 05 00"},
      {u"SasEx(0x1122334455667788,0x102,0x10005,NoTopology,,,,7)",
       "03 16 18 00 11 22 33 44 55 66 77 88 00 00 00 00 00 00 01 02 00 00 05 00"},
  });
}

// With SAS or SATA, a zero or missing seventh parameter gives low digit 1 and leaves the next two
// parameters out; otherwise the digit is 2 and the high byte is that parameter minus one, so 256
// gives FF and 257 wraps to 00. SATA adds 0x10, External 0x20, Expanded 0x40: with 3 that makes
// 0x0272. Numeric values are masked to their bits: 3 keeps 1 (0x20) and 6 keeps 2 (0x80), giving
// 0x00A2. Any other first word is taken as the whole number, cut to 16 bits.
TEST_F(StorageNodesTest, SasDeviceTopologyWord) {
  struct TopologyCase {
    std::u16string Params;  // parameters 4 to 7
    uint16_t Expected;
  };
  const std::vector<TopologyCase> Cases = {
      {u"NoTopology,External,Expanded,3", 0x0000},
      {u"sata,External,Expanded,3", 0x0000},
      {u"SATA ,External,Expanded,3", 0x0000},
      {u"0x123,External,Expanded,3", 0x0123},
      {u"0x12345", 0x2345},
      {u"SAS,Internal,Direct,0", 0x0001},
      {u"SAS", 0x0001},
      {u"SATA,External,Expanded,3", 0x0272},
      {u"SATA,Internal,Direct,0", 0x0011},
      {u"SAS,external,expanded,0", 0x0001},
      {u"SAS,3,6,1", 0x00A2},
      {u"SAS,Internal,Direct,256", 0xFF02},
      {u"SAS,Internal,Direct,257", 0x0002},
      {u"SAS,Internal,Direct,65537", 0x0002},
  };
  for (const TopologyCase &Case : Cases) {
    SCOPED_TRACE(Narrow(Case.Params));
    // The word follows the header and two 8-byte numbers in SasEx; in SAS the GUID and reserved
    // field push it 20 bytes further.
    EXPECT_EQ(WordAt(u"SasEx(1,2,3," + Case.Params + u")", 20), Case.Expected);
    EXPECT_EQ(WordAt(u"SAS(1,2,3," + Case.Params + u")", 40), Case.Expected);
  }
}

TEST_F(StorageNodesTest, NvmeEui64PiecesFillFromTheLastByte) {
  // Each piece is hex, cut to one byte. An unreadable or empty piece stores 0 but still uses up
  // its place, so 44 in the fifth case lands fourth from the end. A ninth piece is dropped.
  ExpectNodes({
      {u"NVMe(1,00-11-22-33-44-55-66-77)", "03 17 10 00 01 00 00 00 77 66 55 44 33 22 11 00"},
      {u"NVMe(1,11-22)", "03 17 10 00 01 00 00 00 00 00 00 00 00 00 22 11"},
      {u"NVMe(0x12345678,1FF)", "03 17 10 00 78 56 34 12 00 00 00 00 00 00 00 FF"},
      {u"NVMe(1,1-2-3-4-5-6-7-8-9)", "03 17 10 00 01 00 00 00 08 07 06 05 04 03 02 01"},
      {u"NVMe(1,0x11-zz--44)", "03 17 10 00 01 00 00 00 00 00 00 00 44 00 00 11"},
      {u"NVMe(1)", "03 17 10 00 01 00 00 00 00 00 00 00 00 00 00 00"},
  });
}

TEST_F(StorageNodesTest, SataMissingPortMultiplierMeansDirectAttach) {
  // Only an absent or empty second parameter gives FFFF; a single space counts as present and
  // reads as 0.
  ExpectNodes({
      {u"Sata(1)", "03 12 0A 00 01 00 FF FF 00 00"},
      {u"Sata(1,,2)", "03 12 0A 00 01 00 FF FF 02 00"},
      {u"Sata(1, ,2)", "03 12 0A 00 01 00 00 00 02 00"},
      {u"Sata(0x10001,0x8,0x20003)", "03 12 0A 00 01 00 08 00 03 00"},
  });
}

}  // namespace
