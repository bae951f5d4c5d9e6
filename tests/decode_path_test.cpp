// The decoder on whole paths: nodes and instances, the end-of-instance
// nodes that a "," cannot stand for, the file path text rule, characters
// that a parameter cannot hold, ill-formed input with its offset, and the
// fields view.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "decode_support.h"
#include "host/decode/device_path_decoder.h"
#include "host/decode/node_fields.h"

namespace {

using devpath::DecodedNode;
using devpath::NodeRole;

// Runs the decoder over byte strings laid out by hand in hexadecimal and compares texts, error
// messages, offsets and field lines with literal tables. Most tests close the loop through the
// converter: ExpectDecodes goes from bytes to text and back to bytes, while the parameter test
// starts from a text and goes through bytes to the same text. So an expected text must be both the
// decoder's exact wording and something the converter reads back unchanged. The hexadecimal
// constants are shared node pieces that the cases join into paths.
struct BytesCase {
  std::string Bytes;
  std::u16string Text;
};

// A file path node holding Text and its zero character.
std::string FilePathHex(const std::u16string &Text) {
  // Type and subtype of a file path node. The Length and the text follow, and no end node is
  // added, so callers append kEnd for a whole path or use the result as a single node.
  ByteVector Bytes = {0x04, 0x04};
  // Length counts the 4 header bytes and 2 bytes for each UTF-16 unit, the zero character
  // included. "\EFI\X.EFI" has 10 units, so 4 + 2 * 11 = 26, which is why the node after it in the
  // fields test stands at +26. The field has 16 bits, so Text must stay within 32764 units.
  size_t Length = 4 + 2 * (Text.size() + 1);
  Bytes.push_back(static_cast<uint8_t>(Length));
  Bytes.push_back(static_cast<uint8_t>(Length >> 8));
  // Adding u'\0' puts a real element at the end of the string, so the loop writes the closing zero
  // character like any other unit, low byte first: "A" becomes 41 00.
  for (char16_t Unit : Text + u'\0') {
    Bytes.push_back(static_cast<uint8_t>(Unit));
    Bytes.push_back(static_cast<uint8_t>(Unit >> 8));
  }
  return HexText(Bytes);
}

// The leading blank lets this piece be appended straight to another one. kPciRoot0 and kPciRoot1
// have none, so a case that puts one of them after another piece adds " " itself.
const std::string kEnd = " 7F FF 04 00";
const std::string kEndInstance = " 7F 01 04 00";
// Length 0C 00 is 12, low byte first, so a node after this one starts at +12. The last four bytes
// are the UID, the one place where kPciRoot0 and kPciRoot1 differ.
const std::string kPciRoot0 = "02 01 0C 00 D0 41 03 0A 00 00 00 00";
const std::string kPciRoot1 = "02 01 0C 00 D0 41 03 0A 01 00 00 00";
// The function byte comes before the device byte, the reverse of the text: 01 08 reads as
// Pci(0x8,0x1).
const std::string kPci81 = " 01 01 06 00 01 08";

class DecodePathTest : public DecodeTest {
 protected:
  // Decodes the bytes, compares the text, and converts the text back.
  void ExpectDecodes(const std::vector<BytesCase> &Cases) {
    for (const BytesCase &Case : Cases) {
      SCOPED_TRACE(Case.Bytes);
      ByteVector Bytes = HexBytes(Case.Bytes);
      pi::Expected<std::u16string> Text = devpath::DecodeDevicePath(Bytes);
      ASSERT_TRUE(Text.Ok()) << Text.Error().Message;
      EXPECT_EQ(Shown(*Text), Shown(Case.Text));
      std::optional<ByteVector> Again = ConvertPath(*Text);
      ASSERT_TRUE(Again.has_value());
      EXPECT_EQ(HexText(*Again), HexText(Bytes));
    }
  }
};

// A "," can stand for an end of instance only where a node text comes before it. In 7F 01 04 00 7F
// 01 04 00 the first node opens the path and is written Path(0x7F,0x1); the second then follows a
// node text and becomes the trailing ",".
TEST_F(DecodePathTest, SeparatesNodesAndInstances) {
  ExpectDecodes({
      {kPciRoot0 + kPci81 + " 01 01 06 00 03 00" + kEnd, u"PciRoot(0x0)/Pci(0x8,0x1)/Pci(0x0,0x3)"},
      {kPciRoot0 + kEndInstance + " " + kPciRoot1 + kEnd, u"PciRoot(0x0),PciRoot(0x1)"},
      {kPciRoot0 + kEndInstance + kEnd, u"PciRoot(0x0),"},
      // The empty path: a text of separators alone gives the end node alone.
      {"7F FF 04 00", u"/"},
      // A "," at the start or after another separator is skipped, so these
      // ends of instance are written as nodes.
      {"7F 01 04 00" + kEnd, u"Path(0x7F,0x1)"},
      {kPciRoot0 + kEndInstance + kEndInstance + kPci81 + kEnd,
       u"PciRoot(0x0),Path(0x7F,0x1)/Pci(0x8,0x1)"},
      {"7F 01 04 00 7F 01 04 00" + kEnd, u"Path(0x7F,0x1),"},
      // Other end-type nodes are no separators.
      {"7F 02 04 00" + kEnd, u"Path(0x7F,0x2)"},
      {"7F 01 05 00 AA" + kEnd, u"Path(0x7F,0x1,AA)"},
  });
}

// Numbers on either side of 255 and 256 are spelled alike, and a long path
// keeps every node's text in its place.
TEST_F(DecodePathTest, WritesEveryNumberAndEveryNodeOfALongPath) {
  std::string LongBytes = kPciRoot0;
  std::u16string LongText = u"PciRoot(0x0)";
  for (int Node = 0; Node < 40; Node++) {
    LongBytes += " 01 01 06 00 07 1F";
    LongText += u"/Pci(0x1F,0x7)";
  }
  ExpectDecodes({
      {"02 01 0C 00 D0 41 03 0A FF 00 00 00" + kEnd, u"PciRoot(0xFF)"},
      {"02 01 0C 00 D0 41 03 0A 00 01 00 00" + kEnd, u"PciRoot(0x100)"},
      {"02 01 0C 00 D0 41 03 0A 01 01 00 00" + kEnd, u"PciRoot(0x101)"},
      {"02 01 0C 00 D0 41 03 0A 78 56 34 12" + kEnd, u"PciRoot(0x12345678)"},
      {LongBytes + kEnd, LongText},
  });
}

// When the plain text would not come back as the same node, the generic form carries all bytes
// after the header, the zero character included: "a,b" gives 6100 2C00 6200 0000. The payload 41
// 00 00 00 00 00 shows why: printed as "A" it would convert back to 41 00 00 00 and lose two
// bytes. Texts that merely resemble a call, with another letter case or a blank before "(", stay
// plain.
TEST_F(DecodePathTest, FilePathNodesPrintTheirTextWhenItReadsBack) {
  ExpectDecodes({
      {FilePathHex(u"\\EFI\\BOOT\\BOOTX64.EFI") + kEnd, u"\\EFI\\BOOT\\BOOTX64.EFI"},
      {kPciRoot0 + " " + FilePathHex(u"File(\\EFI\\boot\\bootx64.efi)") + kEnd,
       u"PciRoot(0x0)/File(\\EFI\\boot\\bootx64.efi)"},
      {FilePathHex(u"pciroot(0x0)") + kEnd, u"pciroot(0x0)"},
      {FilePathHex(u"Pci (1,2)") + kEnd, u"Pci (1,2)"},
      {FilePathHex(u"a(b/c,d)e") + kEnd, u"a(b/c,d)e"},
      {FilePathHex(u"x)y(z") + kEnd, u"x)y(z"},
      // Within a path these would be cut, skipped or read as a keyword.
      {FilePathHex(u"EFI/BOOT") + kEnd, u"MediaPath(0x4,4500460049002F0042004F004F0054000000)"},
      {FilePathHex(u"a,b") + kEnd, u"MediaPath(0x4,61002C0062000000)"},
      {FilePathHex(u"(x)") + kEnd, u"MediaPath(0x4,2800780029000000)"},
      {FilePathHex(u"x(y") + kEnd, u"MediaPath(0x4,7800280079000000)"},
      {FilePathHex(u"Pci(1,2)") + kEnd, u"MediaPath(0x4,500063006900280031002C00320029000000)"},
      // No text at all, a zero character inside, an odd Length.
      {"04 04 06 00 00 00" + kEnd, u"MediaPath(0x4,0000)"},
      {"04 04 0A 00 41 00 00 00 00 00" + kEnd, u"MediaPath(0x4,410000000000)"},
      {"04 04 07 00 41 00 00" + kEnd, u"MediaPath(0x4,410000)"},
  });
}

TEST_F(DecodePathTest, AloneANodeTextHoldsSeparatorsAndParentheses) {
  const std::vector<std::pair<std::u16string, std::u16string>> Cases = {
      {u"EFI/BOOT", u"EFI/BOOT"},
      {u"a,b", u"a,b"},
      {u"(x)", u"(x)"},
      {u"Pci(", u"Pci("},
      {u"Pci(1,2)", u"MediaPath(0x4,500063006900280031002C00320029000000)"},
  };
  for (const auto &[FilePath, Expected] : Cases) {
    SCOPED_TRACE(Shown(FilePath));
    ByteVector Node = HexBytes(FilePathHex(FilePath));
    pi::Expected<std::u16string> Text = devpath::DecodeDeviceNode(Node);
    ASSERT_TRUE(Text.Ok()) << Text.Error().Message;
    EXPECT_EQ(Shown(*Text), Shown(Expected));
    EXPECT_EQ(ConvertNode(*Text), Node);
  }
}

TEST_F(DecodePathTest, ParametersCarryEveryCharacterTheirNodeCanHold) {
  const std::vector<std::u16string> Texts = {
      // An 8-bit string byte that ends a parameter is written as the first
      // character above U+00FF with its low 8 bits.
      u"Uri(a\u012Cb\u0129c\u0100d)",
      u"BBS(HD,x\u0100y,0x0)",
      u"iSCSI(n\u0100m,0x0,0x0,None,None,CHAP_BI,TCP)",
      u"Wi-Fi(\u0100\u0100x)",
      u"AcpiEx(PNP0A03,,0x0,h,c\u0100c,u)",
      u"Uri(\u00FF\u0080 \t)",
      // "(" stands in a parameter when a ")" after the node balances it.
      u"Uri(a(b))",
      u"UsbWwid(0x1,0x2,0x3,\"a(b(c\")))",
      u"UsbWwid(0x1,0x2,0x3,\"\u00E9\u4E2D\")",
      u"PciRoot(0x0)/Uri(((x)))/Pci(0x8,0x1)",
  };
  for (const std::u16string &Text : Texts) {
    SCOPED_TRACE(Shown(Text));
    std::optional<ByteVector> Bytes = ConvertPath(Text);
    ASSERT_TRUE(Bytes.has_value());
    pi::Expected<std::u16string> Decoded = devpath::DecodeDevicePath(*Bytes);
    ASSERT_TRUE(Decoded.Ok()) << Decoded.Error().Message;
    EXPECT_EQ(Shown(*Decoded), Shown(Text));
  }
}

TEST_F(DecodePathTest, Utf8WritesLoneSurrogatesInTheGenericForm) {
  ByteVector Bytes = HexBytes(FilePathHex(u"a\xD800"
                                          u"b") +
                              kEnd);
  pi::Expected<std::u16string> Utf16 = devpath::DecodeDevicePath(Bytes);
  ASSERT_TRUE(Utf16.Ok());
  EXPECT_EQ(Shown(*Utf16), Shown(u"a\xD800"
                                 u"b"));
  EXPECT_EQ(ConvertPath(*Utf16), Bytes);
  pi::Expected<std::string> Utf8 = devpath::DecodeDevicePathUtf8(Bytes);
  ASSERT_TRUE(Utf8.Ok());
  EXPECT_EQ(*Utf8, "MediaPath(0x4,610000D862000000)");
  // A pair is one character, which UTF-8 carries.
  ByteVector Paired = HexBytes(FilePathHex(u"\xD83D\xDE00") + kEnd);
  pi::Expected<std::string> Emoji = devpath::DecodeDevicePathUtf8(Paired);
  ASSERT_TRUE(Emoji.Ok());
  EXPECT_EQ(*Emoji, "\xF0\x9F\x98\x80");
}

TEST_F(DecodePathTest, IllFormedInputNamesTheOffset) {
  struct ErrorCase {
    std::string Bytes;
    size_t Offset;
    std::string Message;
  };
  const std::vector<ErrorCase> Cases = {
      {"", 0, "no end node: the input ends at +0"},
      {"01 01 06 00 01 08", 6, "no end node: the input ends at +6"},
      {"01 01 06 00 01 08 7F FF", 6,
       "no end node: the input ends at +6 inside a node header (2 of 4 bytes)"},
      {"01 01 03 00 7F FF 04 00", 0, "node at +0 has Length 3, below 4"},
      {kPciRoot0 + " 01 01 00 00", 12, "node at +12 has Length 0, below 4"},
      {"01 01 20 00 01 08 7F FF 04 00", 0,
       "node at +0 has Length 32, past the end of the input (10 bytes left)"},
      {"04 04 08 00 41 00 42 00" + kEnd, 0,
       "file path node at +0 does not end with a zero character"},
      {"04 04 04 00" + kEnd, 0, "file path node at +0 does not end with a zero character"},
      {kPciRoot0 + " 7F FF 05 00 00", 12, "end node at +12 has Length 5, not 4"},
      {"7F FF 04 00 00 00", 4, "2 bytes after the end node at +0"},
      {kPciRoot0 + kEnd + " 01", 16, "1 byte after the end node at +12"},
  };
  for (const ErrorCase &Case : Cases) {
    SCOPED_TRACE(Case.Bytes);
    ByteVector Bytes = HexBytes(Case.Bytes);
    pi::Expected<std::u16string> Text = devpath::DecodeDevicePath(Bytes);
    ASSERT_FALSE(Text.Ok()) << Shown(*Text);
    EXPECT_EQ(Text.Error().Offset, Case.Offset);
    EXPECT_EQ(Text.Error().Message, Case.Message);
    pi::Expected<std::vector<devpath::NodeFields>> Fields = devpath::DescribeDevicePath(Bytes);
    ASSERT_FALSE(Fields.Ok());
    EXPECT_EQ(Fields.Error().Message, Case.Message);
  }
  EXPECT_EQ(devpath::DecodeDeviceNode(HexBytes("01 01 06")).Error().Message,
            "a node needs a 4-byte header; 3 bytes given");
  EXPECT_EQ(devpath::DecodeDeviceNode(HexBytes("01 01 07 00 01 08")).Error().Message,
            "node Length 7 at +2, but 6 bytes given");
}

TEST_F(DecodePathTest, NodesAndInstancesOneByOne) {
  ByteVector Bytes = HexBytes(kPciRoot0 + kEndInstance + " " + kPciRoot1 + kPci81 + kEnd);
  pi::Expected<std::vector<DecodedNode>> Nodes = devpath::DecodeDevicePathNodes(Bytes);
  ASSERT_TRUE(Nodes.Ok());
  std::vector<std::tuple<size_t, size_t, NodeRole, std::string>> Seen;
  for (const DecodedNode &Node : *Nodes) {
    Seen.emplace_back(Node.Offset, Node.Length, Node.Role, Node.Text);
  }
  EXPECT_EQ(Seen, (std::vector<std::tuple<size_t, size_t, NodeRole, std::string>>{
                      {0, 12, NodeRole::Node, "PciRoot(0x0)"},
                      {12, 4, NodeRole::EndOfInstance, ","},
                      {16, 12, NodeRole::Node, "PciRoot(0x1)"},
                      {28, 6, NodeRole::Node, "Pci(0x8,0x1)"},
                      {34, 4, NodeRole::EndOfPath, ""},
                  }));
  pi::Expected<std::vector<std::string>> Instances = devpath::DecodeDevicePathInstances(Bytes);
  ASSERT_TRUE(Instances.Ok());
  EXPECT_EQ(*Instances, (std::vector<std::string>{"PciRoot(0x0)", "PciRoot(0x1)/Pci(0x8,0x1)"}));
  pi::Expected<std::vector<std::string>> Empty =
      devpath::DecodeDevicePathInstances(HexBytes("7F 01 04 00" + kEnd));
  ASSERT_TRUE(Empty.Ok());
  EXPECT_EQ(*Empty, (std::vector<std::string>{"/", "/"}));
}

TEST_F(DecodePathTest, FieldsViewNamesEachNodesFields) {
  struct FieldsCase {
    std::string Bytes;
    std::vector<std::string> Lines;
  };
  const std::vector<FieldsCase> Cases = {
      {kPciRoot0 + kPci81 + " 01 01 06 00 03 00" + kEnd,
       {"+0 PciRoot  HID=PNP0A03 UID=0x0", "+12 Pci  Function=0x1 Device=0x8",
        "+18 Pci  Function=0x3 Device=0x0", "+24 End"}},
      {FilePathHex(u"\\EFI\\X.EFI") + kEndInstance + " 01 07 05 00 AB" + kEnd,
       {"+0 FilePath  PathName=\"\\EFI\\X.EFI\"", "+26 EndInstance",
        "+30 HardwarePath  SubType=0x7 Data=AB", "+35 End"}},
      // File paths that cannot be written as text still show their text.
      {FilePathHex(u"Pci(1,2)") + " 04 04 06 00 00 00" + kEnd,
       {"+0 FilePath  PathName=\"Pci(1,2)\"", "+22 FilePath  PathName=\"\"", "+28 End"}},
      // Ports that the text cannot set: the text is generic, the fields
      // still those of the IPv4 node.
      {"03 0C 1B 00 C0 A8 00 01 C0 A8 00 02 50 00 00 00 06 00 01 00 00 00 00 00 00 00 00" + kEnd,
       {"+0 IPv4  LocalIpAddress=192.168.0.1 RemoteIpAddress=192.168.0.2 LocalPort=0x50 "
        "RemotePort=0x0 Protocol=0x6 StaticIpAddress=0x1 GatewayIpAddress=0.0.0.0 "
        "SubnetMask=0.0.0.0",
        "+27 End"}},
      {"05 01 0E 00 02 00 00 00 44 22 73 6B 01 00" + kEnd,
       {"+0 BBS  DeviceType=0x2 StatusFlag=0x0 Description=\"D\\\"sk\\x01\"", "+14 End"}},
  };
  for (const FieldsCase &Case : Cases) {
    SCOPED_TRACE(Case.Bytes);
    pi::Expected<std::vector<devpath::NodeFields>> Nodes =
        devpath::DescribeDevicePath(HexBytes(Case.Bytes));
    ASSERT_TRUE(Nodes.Ok()) << Nodes.Error().Message;
    std::vector<std::string> Lines;
    for (const devpath::NodeFields &Node : *Nodes) {
      Lines.push_back(devpath::FieldsLine(Node));
    }
    EXPECT_EQ(Lines, Case.Lines);
  }
  pi::Expected<devpath::NodeFields> Node = devpath::DescribeDeviceNode(HexBytes(kPci81));
  ASSERT_TRUE(Node.Ok());
  EXPECT_EQ(devpath::FieldsLine(*Node), "+0 Pci  Function=0x1 Device=0x8");
  EXPECT_EQ(devpath::DescribeDeviceNode(HexBytes("01 01 07 00 01 08")).Error().Message,
            "node Length 7 at +2, but 6 bytes given");
}

}  // namespace
