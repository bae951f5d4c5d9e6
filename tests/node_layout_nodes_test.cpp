// The builder of the nodes that a field list describes: each fill, fixed
// values that take no parameter, and parameters taken in list order.
#include <gtest/gtest.h>
#include <stddef.h>

#include <string>

#include "devpath_text/node_builders.h"
#include "devpath_text/node_layout.h"
#include "node_test.h"
#include "support/memory.h"
#include "test_bytes.h"
#include "test_text.h"
#include "uefi/status.h"

namespace {

struct TEST_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT8 Byte;
  UINT8 Word[2];
  UINT8 BigEndian[8];
  UINT8 Hex[8];
  UINT8 Wildcard[2];
  UINT8 EisaId[4];
  UINT8 Guid[16];
  UINT8 Address[3];
  UINT8 Fixed;
  UINT8 FixedNumber[4];
  UINT8 FixedGuid[16];
};
static_assert(offsetof(TEST_DEVICE_PATH, Byte) == 4);
static_assert(offsetof(TEST_DEVICE_PATH, Word) == 5);
static_assert(offsetof(TEST_DEVICE_PATH, BigEndian) == 7);
static_assert(offsetof(TEST_DEVICE_PATH, Hex) == 15);
static_assert(offsetof(TEST_DEVICE_PATH, Wildcard) == 23);
static_assert(offsetof(TEST_DEVICE_PATH, EisaId) == 25);
static_assert(offsetof(TEST_DEVICE_PATH, Guid) == 29);
static_assert(offsetof(TEST_DEVICE_PATH, Address) == 45);
static_assert(offsetof(TEST_DEVICE_PATH, Fixed) == 48);
static_assert(offsetof(TEST_DEVICE_PATH, FixedNumber) == 49);
static_assert(offsetof(TEST_DEVICE_PATH, FixedGuid) == 53);
static_assert(sizeof(TEST_DEVICE_PATH) == 69);

constexpr NodeKindInfo kTestKind = {3, 0x7E, sizeof(TEST_DEVICE_PATH)};

// The fixed byte sits first but takes no parameter; the list ends where the
// entry of the next node (here of none) starts. The fixed number and GUID are
// the first of their tables: PNP0A03 and the PC-ANSI terminal GUID.
constexpr NodeField kTestLayout[] = {
    NodeEntry(kTestKind),
    NODE_FIXED_BYTE(TEST_DEVICE_PATH, Fixed, 0x5A),
    NODE_FIELD(TEST_DEVICE_PATH, Byte, kNumber, "byte"),
    NODE_FIELD(TEST_DEVICE_PATH, Word, kNumber, "word"),
    NODE_FIELD(TEST_DEVICE_PATH, BigEndian, kNumberBigEndian, "big-endian"),
    NODE_FIELD(TEST_DEVICE_PATH, Hex, kHexNumber, "hex"),
    NODE_FIELD(TEST_DEVICE_PATH, Wildcard, kNumberOrAllOnes, "wildcard"),
    NODE_FIELD(TEST_DEVICE_PATH, EisaId, kEisaId, "EISA identifier"),
    FieldAt(offsetof(TEST_DEVICE_PATH, FixedNumber), 4, FieldFill::kFixedNumber, 0),
    NODE_FIELD(TEST_DEVICE_PATH, Guid, kGuid, "GUID"),
    FieldAt(offsetof(TEST_DEVICE_PATH, FixedGuid), 16, FieldFill::kFixedGuid, 0),
    NODE_FIELD(TEST_DEVICE_PATH, Address, kHexBytes, "address"),
    NodeEntry({0, 0, 0}),
};

const char *const kFixedTail = "D0 41 03 0A 53 47 C1 E0 BE F9 D2 11 9A 0C 00 90 27 3F C1 4D";

class NodeLayoutTest : public NodeTest {
 protected:
  // The node built from Parameters (empty for none), released; the status in *Status.
  ByteVector Build(const std::u16string &Parameters, EFI_STATUS *Status) {
    std::u16string Writable = Parameters;
    EFI_DEVICE_PATH_PROTOCOL *Node = nullptr;
    *Status = BuildLayoutNode(Writable.data(), &Node, kTestLayout);
    ByteVector Bytes = NodeBytes(Node);
    if (Node != nullptr) {
      EXPECT_EQ(Pool().BlockSize(Node), Bytes.size());
      PoolFree(Node);
    }
    return Bytes;
  }
};

TEST_F(NodeLayoutTest, EachFillGivesItsBytes) {
  const struct {
    std::u16string Parameters;
    std::string Bytes;
  } Cases[] = {
      {u"0x1FF,300,0x0102030405060708,ABC,7,PNP0A03,0C9A4C8B-8F5D-4E2B-9D3A-6B1F2E7A5C40,A1b2C3",
       "03 7E 45 00 FF 2C 01 01 02 03 04 05 06 07 08 BC 0A 00 00 00 00 00 00 07 00 D0 41 03 0A "
       "8B 4C 9A 0C 5D 8F 2B 4E 9D 3A 6B 1F 2E 7A 5C 40 A1 B2 C3 5A"},
      // Nothing given: zeros, but all ones for the empty wildcard.
      {u"",
       "03 7E 45 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 FF FF 00 00 00 00 "
       "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 5A"},
      // A blank is no empty wildcard; an address of the wrong length or a
      // bad GUID leaves its field zero; hexadecimal needs no 0x.
      {u"1,2,3,0x10, ,,0C9A4C8B-8F5D-4E2B-9D3A-6B1F2E7A5C4G,A1B2",
       "03 7E 45 00 01 02 00 00 00 00 00 00 00 00 03 10 00 00 00 00 00 00 00 00 00 00 00 00 00 "
       "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 5A"},
  };
  for (const auto &Case : Cases) {
    SCOPED_TRACE(Narrow(Case.Parameters));
    EFI_STATUS Status = EFI_NOT_FOUND;
    EXPECT_EQ(HexText(Build(Case.Parameters, &Status)),
              HexText(HexBytes(Case.Bytes + " " + kFixedTail)));
    EXPECT_EQ(Status, EFI_SUCCESS);
  }
}

TEST_F(NodeLayoutTest, FailedAllocationGivesNoNode) {
  Pool().FailAllocation(1);
  EFI_STATUS Status = EFI_SUCCESS;
  EXPECT_TRUE(Build(u"1,2", &Status).empty());
  EXPECT_EQ(Status, EFI_OUT_OF_RESOURCES);
}

}  // namespace
