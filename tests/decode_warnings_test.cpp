// Warnings for texts that probably do not say what their writer meant, one
// test per class, and none for the texts that the decoder writes (other
// than a file path that itself looks like a call).
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "decode_support.h"
#include "host/decode/device_path_decoder.h"
#include "host/decode/text_warnings.h"

namespace {

using devpath::TextKind;
using devpath::TextWarning;
using devpath::WarningClass;

// Checks which warnings a text gets, where they point and how they are worded. WarningsFor
// converts the text as a path or as a node and hands both the text and the resulting bytes to
// TextWarnings. ExpectWarnings then compares classes and positions, and OnlyMessage returns the
// wording of a single warning. Positions count from 0, while the messages count characters from 1,
// so position 13 reads "character 14". The last test replaces the tables with random paths and
// texts.
struct WarningCase {
  std::u16string Text;
  TextKind Kind;
  // Class and position of each warning, in text order.
  std::vector<std::pair<WarningClass, size_t>> Expected;
};

class DecodeWarningsTest : public DecodeTest {
 protected:
  std::vector<TextWarning> WarningsFor(const std::u16string &Text, TextKind Kind) {
    std::optional<ByteVector> Result =
        Kind == TextKind::Path ? ConvertPath(Text) : ConvertNode(Text);
    // Stays empty when the conversion gave nothing, which keeps that case apart from a result of
    // zero bytes. The span only refers to Result, so Result has to live until TextWarnings
    // returns.
    std::optional<std::span<const uint8_t>> Converted;
    if (Result) {
      Converted = std::span<const uint8_t>(*Result);
    }
    return devpath::TextWarnings(Text, Converted, Kind);
  }

  void ExpectWarnings(const std::vector<WarningCase> &Cases) {
    for (const WarningCase &Case : Cases) {
      SCOPED_TRACE(Shown(Case.Text));
      std::vector<std::pair<WarningClass, size_t>> Seen;
      // Collected for the failure output only, since a class and a position alone say little about
      // what went wrong.
      std::string Messages;
      for (const TextWarning &Warning : WarningsFor(Case.Text, Case.Kind)) {
        Seen.emplace_back(Warning.Class, Warning.Position);
        Messages +=
            std::string(devpath::WarningClassName(Warning.Class)) + ": " + Warning.Message + "\n";
      }
      // Compares the whole list, so a missing warning, an extra one or another order fails. As an
      // EXPECT it lets the remaining cases run.
      EXPECT_EQ(Seen, Case.Expected) << Messages;
    }
  }

  std::string OnlyMessage(const std::u16string &Text, TextKind Kind = TextKind::Path) {
    std::vector<TextWarning> Warnings = WarningsFor(Text, Kind);
    // An ASSERT cannot be used in a function that returns a value, so the test goes on after a
    // wrong count. The check for an empty list below keeps front() from being called on nothing.
    EXPECT_EQ(Warnings.size(), 1u) << Shown(Text);
    return Warnings.empty() ? "" : Warnings.front().Message;
  }

  // The decoded text of the bytes gives no warning, but for a file path
  // that looks like a call, which the bytes hold as such.
  void ExpectNoWarningForDecodedText(const ByteVector &Bytes) {
    pi::Expected<std::u16string> Text = devpath::DecodeDevicePath(Bytes);
    ASSERT_TRUE(Text.Ok());
    for (const TextWarning &Warning : devpath::TextWarnings(*Text, Bytes, TextKind::Path)) {
      EXPECT_EQ(Warning.Class, WarningClass::FilePathLooksLikeCall)
          << Shown(*Text) << ": " << Warning.Message;
    }
  }
};

constexpr auto kPath = TextKind::Path;
constexpr auto kNode = TextKind::Node;

// The position is that of the node text, not of the path: "PciRoot(0x0)/" has 13 characters, so
// File stands at 13. A blank before the name is passed over, which gives 1 for " Pci(0x8,0x1)". A
// name with parentheses and more text after them, such as foo(1).efi, gives no warning.
TEST_F(DecodeWarningsTest, FilePathThatLooksLikeACall) {
  ExpectWarnings({
      {u"pciroot(0x0)", kPath, {{WarningClass::FilePathLooksLikeCall, 0}}},
      {u"PciRoot(0x0)/File(\\EFI\\boot\\bootx64.efi)",
       kPath,
       {{WarningClass::FilePathLooksLikeCall, 13}}},
      {u"Pci (0x8,0x1)", kPath, {{WarningClass::FilePathLooksLikeCall, 0}}},
      {u" Pci(0x8,0x1)", kNode, {{WarningClass::FilePathLooksLikeCall, 1}}},
      {u"\\EFI\\BOOT\\BOOTX64.EFI", kPath, {}},
      {u"foo(1).efi", kPath, {}},
  });
  // The two messages differ in their reason: a name that matches a keyword but for letter case is
  // told that keyword, and any other name is called no keyword.
  EXPECT_EQ(OnlyMessage(u"pciroot(0x0)"),
            "character 1: \"pciroot(0x0)\" became a file path node holding that whole text: "
            "keywords are compared in their letter case, and \"pciroot\" is not PciRoot");
  EXPECT_EQ(OnlyMessage(u"File(\\EFI\\boot\\bootx64.efi)"),
            "character 1: \"File(\\EFI\\boot\\bootx64.efi)\" became a file path node holding that "
            "whole text: \"File\" is no keyword");
}

// The position marks the first thing that is not read. In "Pci(1,2,3)" that is the third parameter
// at 8, and in "AcpiAdr(1,,3)" the 3 at 11, after the empty parameter. A value that is too long is
// marked at its start: the Bluetooth address is reported at 10, though its 12 usable digits reach
// to 21.
TEST_F(DecodeWarningsTest, TextThatIsDroppedOrNotRead) {
  ExpectWarnings({
      {u"PciRoot(0x0)/Pci(0x8,0x1", kPath, {{WarningClass::DroppedText, 13}}},
      {u"(Pci(0x8,0x1))", kPath, {{WarningClass::DroppedText, 1}}},
      {u"Pci(1,2)xyz", kPath, {{WarningClass::DroppedText, 8}}},
      {u"Pci(1,2))", kNode, {{WarningClass::DroppedText, 8}}},
      {u"Pci(1,2,3)", kPath, {{WarningClass::DroppedText, 8}}},
      {u"VenUtf8(1)", kPath, {{WarningClass::DroppedText, 8}}},
      {u"AcpiAdr(1,,3)", kPath, {{WarningClass::DroppedText, 11}}},
      {u"IPv4(10.0.0.1,TCP,Static,10.0.0.2,10.0.0.254)", kPath, {{WarningClass::DroppedText, 34}}},
      {u"IPv6(::1,TCP,Static,::2,,fe80::1)", kPath, {{WarningClass::DroppedText, 25}}},
      {u"Msg(1,ABC)", kPath, {{WarningClass::DroppedText, 6}}},
      {u"HD(1,0,0x5,0,0)", kPath, {{WarningClass::DroppedText, 7}}},
      {u"Bluetooth(A1B2C3D4E5F6A7)", kPath, {{WarningClass::DroppedText, 10}}},
      // The ")" that balance a "(" inside the parameters belong to the node.
      {u"Uri(a(b))/Pci(0,0)", kPath, {}},
  });
  EXPECT_EQ(OnlyMessage(u"PciRoot(0x0)/Pci(0x8,0x1"),
            "character 14: the parentheses of \"Pci(0x8,0x1\" do not balance: it and the rest of "
            "the text are dropped");
  EXPECT_EQ(OnlyMessage(u"Pci(1,2,3)"),
            "character 9: Pci parameter 3 \"3\" is not read: Pci takes 2 parameters");
}

TEST_F(DecodeWarningsTest, ManyParametersAreEachChecked) {
  // More parameters than most nodes have: each one past the second is
  // named at its own position ("Pci(" is 4 characters, "1," to "9," take 2
  // each, "10," on 3 each).
  std::vector<std::pair<WarningClass, size_t>> Dropped;
  for (size_t Position : std::initializer_list<size_t>{8, 10, 12, 14, 16, 18, 20, 22, 25, 28, 31,
                                                       34, 37, 40, 43, 46, 49, 52}) {
    Dropped.emplace_back(WarningClass::DroppedText, Position);
  }
  ExpectWarnings({
      {u"Pci(1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20)", kPath, Dropped},
      // The addresses repeat their rule: only the bad 19th one is named;
      // "Dns(" and 18 of "1.2.3.4," are 4 + 18 * 8 characters.
      {u"Dns(1.2.3.4,1.2.3.4,1.2.3.4,1.2.3.4,1.2.3.4,1.2.3.4,1.2.3.4,1.2.3.4,1.2.3.4,"
       u"1.2.3.4,1.2.3.4,1.2.3.4,1.2.3.4,1.2.3.4,1.2.3.4,1.2.3.4,1.2.3.4,1.2.3.4,1.2.3.x,"
       u"1.2.3.4)",
       kPath,
       {{WarningClass::BadDatum, 148}}},
  });
}

// Path(0x7F,0xFF,) names the end of the whole path and gives a warning, while Path(0x7F,0x1,) ends
// an instance and gives none. A trailing "," is also accepted without a warning.
TEST_F(DecodeWarningsTest, NodeTextThatGaveNoNode) {
  ExpectWarnings({
      {u"PciRoot(0x0)/Dns()/Pci(0x8,0x1)", kPath, {{WarningClass::NoNode, 13}}},
      {u"Dns()/Dns(10.0.0.1)", kPath, {{WarningClass::NoNode, 0}}},
      {u"Path(0x7F,0xFF,)/Pci(0,0)", kPath, {{WarningClass::NoNode, 0}}},
      {u"Path(0x7F,0x1,)/Pci(0,0)", kPath, {}},
      {u"Dns()", kNode, {{WarningClass::NoNode, 0}}},
      {u"PciRoot(0x0),Pci(0,0),", kPath, {}},
  });
  EXPECT_EQ(OnlyMessage(u"PciRoot(0x0)/Dns()"),
            "character 14: \"Dns()\" gave no node: a DNS node needs at least one server address");
}

// Both warnings of the first case stand at 12, and the comparison also fixes their order.
// "EFI/BOOT" gets one warning because a file path keeps the separator as part of its text, so
// nothing is dropped. A "/" inside parentheses is no separator, and the same two nodes read as a
// path give no warning.
TEST_F(DecodeWarningsTest, SeparatorsInASingleNodeText) {
  ExpectWarnings({
      {u"Pci(0x8,0x1)/Pci(0x0,0x3)",
       kNode,
       {{WarningClass::SeparatorInNode, 12}, {WarningClass::DroppedText, 12}}},
      {u"EFI/BOOT", kNode, {{WarningClass::SeparatorInNode, 3}}},
      {u"a,b", kNode, {{WarningClass::SeparatorInNode, 1}}},
      {u"Uri(http://x/y)", kNode, {}},
      {u"Pci(0x8,0x1)/Pci(0x0,0x3)", kPath, {}},
  });
}

// Covers numbers too large for their field, digits that break off, and words in the wrong letter
// case: "secondary" and "slave" are both reported, at 4 and 14, while Secondary and Master pass. A
// blank before a number is accepted, but a tab is not.
TEST_F(DecodeWarningsTest, NumbersThatOverflowOrDoNotParse) {
  ExpectWarnings({
      {u"Pci(0x100,0)", kPath, {{WarningClass::BadNumber, 4}}},
      {u"Pci(12abc,0)", kPath, {{WarningClass::BadNumber, 4}}},
      {u"Pci(x10,0)", kPath, {{WarningClass::BadNumber, 4}}},
      {u"Pci(\t0x10,0)", kPath, {{WarningClass::BadNumber, 4}}},
      {u"Pci(0x,0)", kPath, {{WarningClass::BadNumber, 4}}},
      {u"MemoryMapped(0,99999999999999999999,0)", kPath, {{WarningClass::BadNumber, 15}}},
      {u"Ata(secondary,slave,0)",
       kPath,
       {{WarningClass::BadNumber, 4}, {WarningClass::BadNumber, 14}}},
      {u"Uart(115200,8,e,1)", kPath, {{WarningClass::BadNumber, 14}}},
      {u"BMC(1,FEDCG)", kPath, {{WarningClass::BadNumber, 6}}},
      // Blanks around a number, leading zeros and words are fine.
      {u"Pci( 0x1F , 7)/Pci(007,0X1)/Ata(Secondary,Master,0)/Uart(DEFAULT,8,Even,1.5)", kPath, {}},
  });
  // 8 bits hold at most 0xFF. 0x100 is one more, and its low 8 bits are zero, hence the stored
  // 0x0.
  EXPECT_EQ(OnlyMessage(u"Pci(0x100,0)"),
            "character 5: Pci parameter 1 (device) \"0x100\" does not fit the 8-bit field: stored "
            "as 0x0");
  EXPECT_EQ(OnlyMessage(u"Ata(Secondary,slave,0)"),
            "character 15: Ata parameter 2 (device) \"slave\" is neither a number nor one of "
            "Master, Slave: read as 0x0");
}

// The converter reads no number from a parameter of more than 1,000,000
// characters; one of exactly that many is read.
TEST_F(DecodeWarningsTest, NumbersTooLongToRead) {
  const std::u16string AtLimit = std::u16string(999999, u'0') + u"1";
  ExpectWarnings({
      {u"Pci(" + AtLimit + u",0)", kPath, {}},
      {u"Pci(0" + AtLimit + u",0)", kPath, {{WarningClass::BadNumber, 4}}},
      {u"BMC(0,0" + AtLimit + u")", kPath, {{WarningClass::BadNumber, 6}}},
  });
  const std::string Message = OnlyMessage(u"Pci(0" + AtLimit + u",0)");
  const std::string End = "\" is longer than 1000000 characters, too long to be read: read as 0x0";
  EXPECT_EQ(Message.substr(0, 37), "character 5: Pci parameter 1 (device)");
  ASSERT_GE(Message.size(), End.size());
  EXPECT_EQ(Message.substr(Message.size() - End.size()), End);
}

// A fixed-field kind names its parameters as its layout row does, the
// parameters that the row fixes left out: the kinds that share a record
// name theirs alike.
TEST_F(DecodeWarningsTest, LayoutParametersAreNamedByTheirRows) {
  struct NamedCase {
    std::u16string Text;
    std::string Start;
  };
  const NamedCase Cases[] = {
      {u"PcieRoot(z)", "character 10: PcieRoot parameter 1 (UID) \"z\" "},
      {u"MemoryMapped(0,0,z)", "character 18: MemoryMapped parameter 3 (end address) \"z\" "},
      {u"UsbHub(1,2,z)", "character 12: UsbHub parameter 3 (subclass) \"z\" "},
      {u"UsbDeviceFirmwareUpdate(1,2,z)",
       "character 29: UsbDeviceFirmwareUpdate parameter 3 (protocol) \"z\" "},
      {u"VirtualCD(1,2,z)", "character 15: VirtualCD parameter 3 (instance) \"z\" "},
      {u"FibreEx(1,z)", "character 11: FibreEx parameter 2 (LUN) \"z\" "},
      {u"eMMC(z)", "character 6: eMMC parameter 1 (slot) \"z\" "},
      {u"Sata(1,z,0)", "character 8: Sata parameter 2 (port multiplier port) \"z\" "},
      {u"Fv(z)", "character 4: Fv parameter 1 (GUID) \"z\" "},
      {u"BluetoothLE(A1B2C3D4E5F6,z)",
       "character 26: BluetoothLE parameter 2 (address type) \"z\" "},
  };
  for (const NamedCase &Case : Cases) {
    std::string Message = OnlyMessage(Case.Text);
    EXPECT_EQ(Message.substr(0, Case.Start.size()), Case.Start) << Message;
  }
}

TEST_F(DecodeWarningsTest, DataThatDoNotParseAndLeaveZeros) {
  // The GUID has 36 characters, so in the second case the data start at 6 + 36 + 1 = 43.
  const std::u16string Guid = u"D487DDB4-008B-11D9-AFDC-001083FFCA4D";
  // The same kind of value can fall into different classes by node: "ABC" is BadDatum in VenHw
  // here but DroppedText in Msg in the test above. For Bluetooth the length decides: too few
  // digits are BadDatum, too many are DroppedText. An IPv4 address listed after an IPv6 one in Dns
  // is reported too.
  ExpectWarnings({
      {u"VenHw({" + Guid + u"},01)", kPath, {{WarningClass::BadDatum, 6}}},
      {u"VenHw(" + Guid + u",ABC)", kPath, {{WarningClass::BadDatum, 43}}},
      {u"MAC(A1:B2:C3:D4:E5:F6,1)", kPath, {{WarningClass::BadDatum, 4}}},
      {u"MAC(A1B2C3D4E5F6,6)", kPath, {{WarningClass::BadDatum, 4}}},
      {u"IPv4(192.168.0.256)", kPath, {{WarningClass::BadDatum, 5}}},
      {u"Dns(::1,10.0.0.1)", kPath, {{WarningClass::BadDatum, 8}}},
      {u"Acpi(0x0A0341D0,0)", kPath, {{WarningClass::BadDatum, 5}}},
      {u"NVMe(1,11-zz)", kPath, {{WarningClass::BadDatum, 7}}},
      {u"Bluetooth(A1B2)", kPath, {{WarningClass::BadDatum, 10}}},
      {u"HD(1,GPT,1234,0,0)", kPath, {{WarningClass::BadDatum, 9}}},
      {u"Msg(1,0x12)", kPath, {{WarningClass::BadDatum, 6}}},
      {u"Acpi(PNP0A03,0)/AcpiExp(PNP0A03,0,U)/VenHw(" + Guid + u",0102)", kPath, {}},
  });
  // 256 is one more than an address byte can hold, and the whole address is left zero, not just
  // its last byte.
  EXPECT_EQ(OnlyMessage(u"IPv4(192.168.0.256)"),
            "character 6: IPv4 parameter 1 (remote address) \"192.168.0.256\" is no IPv4 address: "
            "the address stays zero");
}

TEST_F(DecodeWarningsTest, DecodedTextsGiveNoWarningAndPositionsStayInTheText) {
  // The fixed seed gives the same inputs in every run. Paths and texts draw from this one
  // generator in turn, so an added or moved draw changes all later inputs.
  Random Rng(0x5EED0003);
  for (int Run = 0; Run < 1000; Run++) {
    ByteVector Bytes = RandomPath(Rng);
    SCOPED_TRACE(HexText(Bytes));
    ExpectNoWarningForDecodedText(Bytes);
    std::u16string Text = RandomPathText(Rng);
    SCOPED_TRACE(Shown(Text));
    for (TextKind Kind : {kPath, kNode}) {
      for (const TextWarning &Warning : WarningsFor(Text, Kind)) {
        // A position equal to the size is allowed: it points just past the last character.
        EXPECT_LE(Warning.Position, Text.size()) << Warning.Message;
      }
    }
    std::optional<ByteVector> Converted = ConvertPath(Text);
    // A random text need not convert, and without bytes there is nothing to decode.
    if (Converted) {
      ExpectNoWarningForDecodedText(*Converted);
    }
    // Stops at the first failing run, so the output shows the traces of one input instead of many.
    if (HasFailure()) {
      return;
    }
  }
}

}  // namespace
