#include "decode_support.h"

#include <cstdio>
#include <vector>

#include "devpath_text/devpath_text.h"
#include "host/decode/field_text.h"
#include "host/decode/word_lists.h"
#include "support/device_path.h"
#include "support/memory.h"

// The pool has to be empty before the call, because the check for zero live blocks counts the
// whole pool and not just this conversion. A null result must leave nothing allocated either.
std::optional<ByteVector> DecodeTest::ConvertPath(const std::u16string &Text) {
  EFI_DEVICE_PATH_PROTOCOL *Path = ConvertTextToDevicePath(Text.c_str());
  if (Path == nullptr) {
    EXPECT_EQ(Pool().LiveBlocks(), 0u);
    return std::nullopt;
  }
  EXPECT_TRUE(DevicePathIsWellFormed(Path));
  ByteVector Bytes = PathBytes(Path);
  PoolFree(Path);
  EXPECT_EQ(Pool().LiveBlocks(), 0u);
  return Bytes;
}

std::optional<ByteVector> DecodeTest::ConvertNode(const std::u16string &Text) {
  EFI_DEVICE_PATH_PROTOCOL *Node = ConvertTextToDeviceNode(Text.c_str());
  if (Node == nullptr) {
    return std::nullopt;
  }
  // The bytes are copied out first, since the node is gone after PoolFree.
  ByteVector Bytes = NodeBytes(Node);
  PoolFree(Node);
  EXPECT_EQ(Pool().LiveBlocks(), 0u);
  return Bytes;
}

std::string Shown(const std::u16string &Text) {
  std::string Result;
  for (char16_t Unit : Text) {
    if (Unit >= 0x20 && Unit < 0x7F) {
      Result += static_cast<char>(Unit);
    } else {
      char Escape[8];
      std::snprintf(Escape, sizeof Escape, "\\u%04X", static_cast<unsigned>(Unit));
      Result += Escape;
    }
  }
  return Result;
}

namespace {

using devpath::NodeKindRow;
using devpath::NodeKindRows;

// Gives 0 to Bound - 1. Bound must not be 0, as the subtraction would wrap round to the largest
// size_t; Pick therefore needs a list that is not empty.
size_t Below(Random &Rng, size_t Bound) {
  return std::uniform_int_distribution<size_t>(0, Bound - 1)(Rng);
}

template <typename Item>
const Item &Pick(Random &Rng, const std::vector<Item> &Items) {
  return Items[Below(Rng, Items.size())];
}

// Zero half of the time and small values often, so that reserved fields,
// flags and words take values the keyword forms carry.
uint8_t BiasedByte(Random &Rng) {
  // Rolls 0 to 4 give zero, 5 and 6 give 1 to 3, 7 gives 0xFF, and 8 and 9 give any byte.
  size_t Roll = Below(Rng, 10);
  if (Roll < 5) {
    return 0;
  }
  if (Roll < 7) {
    return static_cast<uint8_t>(1 + Below(Rng, 3));
  }
  return Roll < 8 ? 0xFF : static_cast<uint8_t>(Below(Rng, 256));
}

// Besides separators, quotes and spaces there are units whose low byte equals a separator: 0x012C
// ends in the 0x2C of ',' and 0x0129 in the 0x29 of ')'. Code that compared only low bytes would
// split the text there. Zero is not in the list, because it would end the text early when it is
// passed on as a C string.
const std::vector<char16_t> &TextCharacters() {
  static const std::vector<char16_t> Characters = {
      u'a',   u'Z',   u'0',   u'9',   u'.',   u'\\',  u'/',   u',',   u'(',   u')',  u' ',
      u'\t',  u'"',   u'-',   u':',   u'x',   u'E',   u'F',   u'I',   u'P',   u'c',  u'i',
      0x00E9, 0x0100, 0x012C, 0x0129, 0x4E2D, 0xD800, 0xDC00, 0xFFFF, 0x0001, u'\n',
  };
  return Characters;
}

std::u16string RandomString(Random &Rng, size_t MaxLength) {
  std::u16string Text;
  for (size_t Count = Below(Rng, MaxLength + 1); Count > 0; Count--) {
    Text += Pick(Rng, TextCharacters());
  }
  return Text;
}

// A node that no text could make well formed is kept out: a file path node
// must end with a zero character, and an end-of-path node ends the path.
void MakeWellFormed(ByteVector &Node) {
  if (Node[0] == MEDIA_DEVICE_PATH && Node[1] == MEDIA_FILEPATH_DP) {
    if (Node.size() < 5) {
      // Four bytes are the header alone, with no room for a terminating character, so the node
      // gets another subtype instead.
      Node[1] = MEDIA_CDROM_DP;
    } else {
      // With 5 bytes the last but one is Node[3], the high byte of Length, and is written back
      // unchanged. Longer nodes get two zero bytes at their end.
      Node[Node.size() - 2] = Node.size() == 5 ? Node[3] : 0;
      Node[Node.size() - 1] = 0;
    }
  }
  if (Node[0] == END_DEVICE_PATH_TYPE && Node[1] == END_ENTIRE_DEVICE_PATH_SUBTYPE) {
    // RandomNode can draw the end type with any subtype. Left as it was, such a node would hide
    // the nodes after it from a reader of the path.
    Node[1] = 0xFE;
  }
}

// Length counts the four header bytes and is stored low byte first, so 0x0120 becomes 0x20, 0x01.
// It must be at least 4, because the header is written whatever Length says.
ByteVector NodeOfShape(uint8_t Type, uint8_t SubType, size_t Length, Random &Rng) {
  ByteVector Node = {Type, SubType, static_cast<uint8_t>(Length),
                     static_cast<uint8_t>(Length >> 8)};
  while (Node.size() < Length) {
    Node.push_back(BiasedByte(Rng));
  }
  return Node;
}

ByteVector RandomNode(Random &Rng) {
  // Built once and kept as pointers into the table, so the rows must stay in place for as long as
  // the program runs.
  static const std::vector<const NodeKindRow *> Keywords = [] {
    std::vector<const NodeKindRow *> Rows;
    for (const NodeKindRow &Row : NodeKindRows()) {
      if (!Row.IsGeneric()) {
        Rows.push_back(&Row);
      }
    }
    return Rows;
  }();
  size_t Roll = Below(Rng, 100);
  ByteVector Node;
  if (Roll < 60) {
    // A keyword's type, subtype and Length, or a Length of its own for a
    // variable node; random contents.
    const NodeKindRow &Row = *Pick(Rng, Keywords);
    // A kind with a fixed Length keeps it seven times out of eight. Otherwise, and for a Length of
    // 0 in the table, the node gets 4 to 75 bytes.
    size_t Length = Row.Length != 0 && Below(Rng, 8) != 0 ? Row.Length : 4 + Below(Rng, 72);
    Node = NodeOfShape(Row.Type, Row.SubType, Length, Rng);
  } else if (Roll < 75) {
    static const std::vector<uint8_t> Types = {0, 1, 2, 3, 4, 5, 6, 0x7F, 0x80, 0xFF};
    Node = NodeOfShape(Pick(Rng, Types), static_cast<uint8_t>(Below(Rng, 256)), 4 + Below(Rng, 40),
                       Rng);
  } else if (Roll < 90) {
    std::u16string Text = RandomString(Rng, 12);
    // The size covers the header, two bytes for each character and the terminator: a text of 2
    // characters gives 4 + 2 * 3 = 10 bytes. MakeWellFormed zeroes the terminator later.
    Node = NodeOfShape(MEDIA_DEVICE_PATH, MEDIA_FILEPATH_DP, 4 + 2 * (Text.size() + 1), Rng);
    for (size_t Index = 0; Index < Text.size(); Index++) {
      Node[4 + 2 * Index] = static_cast<uint8_t>(Text[Index]);
      Node[5 + 2 * Index] = static_cast<uint8_t>(Text[Index] >> 8);
    }
  } else {
    Node = {END_DEVICE_PATH_TYPE, END_INSTANCE_DEVICE_PATH_SUBTYPE, 4, 0};
  }
  MakeWellFormed(Node);
  return Node;
}

}  // namespace

ByteVector RandomPath(Random &Rng) {
  ByteVector Path;
  // Zero to six nodes; with none, the path is just its end node.
  for (size_t Count = Below(Rng, 7); Count > 0; Count--) {
    ByteVector Node = RandomNode(Rng);
    Path.insert(Path.end(), Node.begin(), Node.end());
  }
  Path.insert(Path.end(), {END_DEVICE_PATH_TYPE, END_ENTIRE_DEVICE_PATH_SUBTYPE, 4, 0});
  return Path;
}

namespace {

std::vector<std::u16string> WordTexts() {
  std::vector<std::u16string> Texts;
  for (devpath::WordList Words :
       {devpath::WordList(devpath::kAtaChannelWordList),
        devpath::WordList(devpath::kAtaDeviceWordList),
        devpath::WordList(devpath::kSasDeviceTypeWords),
        devpath::WordList(devpath::kSasLocationWordList),
        devpath::WordList(devpath::kSasConnectionWordList),
        devpath::WordList(devpath::kIpProtocolWordList),
        devpath::WordList(devpath::kIpv4AddressTypeWords),
        devpath::WordList(devpath::kIpv6OriginWords), devpath::WordList(devpath::kIscsiDigestWords),
        devpath::WordList(devpath::kIscsiAuthenticationWords),
        devpath::WordList(devpath::kUartDefaultWords), devpath::UartParityWordList(),
        devpath::WordList(devpath::kUartStopBitsWordList),
        devpath::WordList(devpath::kFlowControlWordList),
        devpath::WordList(devpath::kHdSignatureWords),
        devpath::WordList(devpath::kBbsDeviceTypeWordList)}) {
    for (const devpath::Word &Entry : Words) {
      // The two temporary views refer to the same characters, so their iterators form one range
      // even after the views are gone.
      Texts.emplace_back(std::string_view(Entry.Text).begin(), std::string_view(Entry.Text).end());
    }
  }
  Texts.insert(Texts.end(), {u"tcp", u"mbr", u"Even", u"1.50", u"secondary"});
  return Texts;
}

// Count has to be the size of the value that Write puts into text: 16 bytes for a GUID or an IPv6
// address, 4 for an IPv4 address.
std::u16string RandomBytesText(Random &Rng, size_t Count,
                               std::u16string (*Write)(std::span<const uint8_t>)) {
  ByteVector Bytes;
  for (size_t Index = 0; Index < Count; Index++) {
    Bytes.push_back(BiasedByte(Rng));
  }
  return Write(Bytes);
}

std::u16string RandomParam(Random &Rng) {
  static const std::vector<std::u16string> Words = WordTexts();
  switch (Below(Rng, 12)) {
    case 0:
      return u"";
    case 1:
      // The random shift spreads the numbers over all bit lengths: a shift of 60 leaves 0 to 15, a
      // shift of 0 the full 64 bits. Without it nearly all would be huge.
      return devpath::DecimalNumber(Rng() >> Below(Rng, 64));
    case 2:
      return devpath::HexNumber(Rng() >> Below(Rng, 64));
    case 3:
      return Pick(Rng, std::vector<std::u16string>{u"99999999999999999999", u"x10", u"12abc",
                                                   u" 0x10", u"\t0x10", u"00x1F", u"0x"});
    case 4:
      return Pick(Rng, Words);
    case 5:
      return RandomBytesText(Rng, 16, devpath::GuidText);
    case 6:
      return RandomBytesText(Rng, 4, devpath::Ipv4Text);
    case 7:
      return RandomBytesText(Rng, 16, devpath::Ipv6Text);
    case 8:
      return RandomBytesText(Rng, Below(Rng, 34), devpath::HexDigits);
    case 9:
      return Pick(Rng, std::vector<std::u16string>{u"PNP0A03", u"HWP0002", u"ACPI0004", u"pnp0501",
                                                   u"\"SN1\"", u"11-22-33"});
    default:
      return RandomString(Rng, 10);
  }
}

std::u16string RandomNodeText(Random &Rng) {
  if (Below(Rng, 5) == 0) {
    return RandomString(Rng, 16);
  }
  const NodeKindRow &Row = NodeKindRows()[Below(Rng, NodeKindRows().size())];
  std::u16string Text(Row.Keyword);
  Text += u'(';
  // Zero to eight parameters, whatever number the keyword takes, so texts with too few and too
  // many come up as well.
  for (size_t Count = Below(Rng, 9), Index = 0; Index < Count; Index++) {
    Text += (Index == 0 ? u"" : u",") + RandomParam(Rng);
  }
  Text += u')';
  if (Below(Rng, 10) == 0) {
    Text += Pick(Rng, std::vector<std::u16string>{u")", u"x", u" "});
  }
  return Text;
}

}  // namespace

std::u16string RandomPathText(Random &Rng) {
  std::u16string Text = RandomNodeText(Rng);
  for (size_t Count = Below(Rng, 6); Count > 0; Count--) {
    // Repeating "/" weights the choice: four separators out of seven are the plain one.
    Text += Pick(Rng, std::vector<std::u16string>{u"/", u"/", u"/", u"/", u",", u"//", u"/,"});
    Text += RandomNodeText(Rng);
  }
  return Text;
}

// The match is exact in case, and "(" must follow at once: a keyword Pci does not match
// PciRoot(0x0), where an R comes next. The size test comes first and keeps the index of that
// character in range.
const NodeKindRow *KeywordCallRow(std::u16string_view Text) {
  for (const NodeKindRow &Row : NodeKindRows()) {
    std::u16string_view Keyword = Row.Keyword;
    if (Text.size() > Keyword.size() && Text.substr(0, Keyword.size()) == Keyword &&
        Text[Keyword.size()] == u'(' && Text.find(u')', Keyword.size()) != Text.npos) {
      return &Row;
    }
  }
  return nullptr;
}
