// The decoder's three properties over random input:
//   - a well-formed binary path made of random node bytes decodes to a text
//     that converts back to the same bytes;
//   - the decoded text of a random text's conversion converts to the same
//     bytes as the text;
//   - a node that a keyword text builds decodes to a keyword form of the
//     same type and subtype, never a generic one, and a file path node built
//     from a node text decodes to that text.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "decode_support.h"
#include "host/decode/device_path_decoder.h"
#include "host/decode/file_path_text.h"
#include "host/decode/node_forms.h"
#include "host/decode/param_words.h"
#include "host/decode/path_text_split.h"
#include "host/decode/utf16_text.h"
#include "host/decode/value_text.h"

namespace {

using devpath::NodeKindRow;
using devpath::NodeKindRows;
using Random = std::mt19937_64;

constexpr int kRandomPaths = 3000;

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
  size_t Roll = Below(Rng, 10);
  if (Roll < 5) {
    return 0;
  }
  if (Roll < 7) {
    return static_cast<uint8_t>(1 + Below(Rng, 3));
  }
  return Roll < 8 ? 0xFF : static_cast<uint8_t>(Below(Rng, 256));
}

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
      Node[1] = MEDIA_CDROM_DP;
    } else {
      Node[Node.size() - 2] = Node.size() == 5 ? Node[3] : 0;
      Node[Node.size() - 1] = 0;
    }
  }
  if (Node[0] == END_DEVICE_PATH_TYPE && Node[1] == END_ENTIRE_DEVICE_PATH_SUBTYPE) {
    Node[1] = 0xFE;
  }
}

ByteVector NodeOfShape(uint8_t Type, uint8_t SubType, size_t Length, Random &Rng) {
  ByteVector Node = {Type, SubType, static_cast<uint8_t>(Length),
                     static_cast<uint8_t>(Length >> 8)};
  while (Node.size() < Length) {
    Node.push_back(BiasedByte(Rng));
  }
  return Node;
}

ByteVector RandomNode(Random &Rng) {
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
    size_t Length = Row.Length != 0 && Below(Rng, 8) != 0 ? Row.Length : 4 + Below(Rng, 72);
    Node = NodeOfShape(Row.Type, Row.SubType, Length, Rng);
  } else if (Roll < 75) {
    static const std::vector<uint8_t> Types = {0, 1, 2, 3, 4, 5, 6, 0x7F, 0x80, 0xFF};
    Node = NodeOfShape(Pick(Rng, Types), static_cast<uint8_t>(Below(Rng, 256)), 4 + Below(Rng, 40),
                       Rng);
  } else if (Roll < 90) {
    std::u16string Text = RandomString(Rng, 12);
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

ByteVector RandomPath(Random &Rng) {
  ByteVector Path;
  for (size_t Count = Below(Rng, 7); Count > 0; Count--) {
    ByteVector Node = RandomNode(Rng);
    Path.insert(Path.end(), Node.begin(), Node.end());
  }
  Path.insert(Path.end(), {END_DEVICE_PATH_TYPE, END_ENTIRE_DEVICE_PATH_SUBTYPE, 4, 0});
  return Path;
}

std::vector<std::u16string> WordTexts() {
  std::vector<std::u16string> Texts;
  for (devpath::WordList Words :
       {devpath::WordList(devpath::kAtaChannelWords), devpath::WordList(devpath::kAtaDeviceWords),
        devpath::WordList(devpath::kSasDeviceTypeWords),
        devpath::WordList(devpath::kSasLocationWords),
        devpath::WordList(devpath::kSasConnectionWords),
        devpath::WordList(devpath::kIpProtocolWords),
        devpath::WordList(devpath::kIpv4AddressTypeWords),
        devpath::WordList(devpath::kIpv6OriginWords), devpath::WordList(devpath::kIscsiDigestWords),
        devpath::WordList(devpath::kIscsiAuthenticationWords),
        devpath::WordList(devpath::kUartDefaultWords),
        devpath::WordList(devpath::kUartParityLetters),
        devpath::WordList(devpath::kUartStopBitsWords),
        devpath::WordList(devpath::kFlowControlWords),
        devpath::WordList(devpath::kHdSignatureWords),
        devpath::WordList(devpath::kBbsDeviceTypeWords)}) {
    for (const devpath::Word &Entry : Words) {
      Texts.emplace_back(Entry.Text);
    }
  }
  Texts.insert(Texts.end(), {u"tcp", u"mbr", u"Even", u"1.50", u"secondary"});
  return Texts;
}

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
  std::u16string Text = Row.Keyword;
  Text += u'(';
  for (size_t Count = Below(Rng, 9), Index = 0; Index < Count; Index++) {
    Text += (Index == 0 ? u"" : u",") + RandomParam(Rng);
  }
  Text += u')';
  if (Below(Rng, 10) == 0) {
    Text += Pick(Rng, std::vector<std::u16string>{u")", u"x", u" "});
  }
  return Text;
}

std::u16string RandomPathText(Random &Rng) {
  std::u16string Text = RandomNodeText(Rng);
  for (size_t Count = Below(Rng, 6); Count > 0; Count--) {
    Text += Pick(Rng, std::vector<std::u16string>{u"/", u"/", u"/", u"/", u",", u"//", u"/,"});
    Text += RandomNodeText(Rng);
  }
  return Text;
}

// The row of a node text that the converter builds with a keyword's builder.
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

class DecodeRoundTripTest : public DecodeTest {
 protected:
  // The decoded text, UTF-16 and UTF-8, converts back to the bytes.
  void ExpectRoundTrip(const ByteVector &Bytes) {
    devpath::Result<std::u16string> Text = devpath::DecodeDevicePath(Bytes);
    ASSERT_TRUE(Text.Ok()) << Text.Error().Message;
    SCOPED_TRACE(Shown(*Text));
    EXPECT_EQ(ConvertPath(*Text), Bytes);
    devpath::Result<std::string> Utf8 = devpath::DecodeDevicePathUtf8(Bytes);
    ASSERT_TRUE(Utf8.Ok()) << Utf8.Error().Message;
    std::optional<std::u16string> Widened = devpath::Utf8ToUtf16(*Utf8);
    ASSERT_TRUE(Widened.has_value());
    EXPECT_EQ(ConvertPath(*Widened), Bytes);
  }

  // The node texts of the cut, converted one by one and joined, give what
  // the converter gives for the whole text.
  void ExpectCutAsTheConverterCuts(const std::u16string &Text, const ByteVector &Converted) {
    ByteVector Joined;
    for (const devpath::NodeTextPiece &Piece : devpath::SplitPathText(Text).Nodes) {
      std::optional<ByteVector> Node = ConvertNode(std::u16string(Piece.Text));
      // An end-of-path node ends the one-node path that it is joined as.
      if (Node &&
          !((*Node)[0] == END_DEVICE_PATH_TYPE && (*Node)[1] == END_ENTIRE_DEVICE_PATH_SUBTYPE)) {
        Joined.insert(Joined.end(), Node->begin(), Node->end());
      }
      if (Piece.EndsInstance) {
        Joined.insert(Joined.end(), {END_DEVICE_PATH_TYPE, END_INSTANCE_DEVICE_PATH_SUBTYPE, 4, 0});
      }
    }
    Joined.insert(Joined.end(), {END_DEVICE_PATH_TYPE, END_ENTIRE_DEVICE_PATH_SUBTYPE, 4, 0});
    EXPECT_EQ(HexText(Joined), HexText(Converted));
  }

  // Each node text's node decodes to a keyword form of its kind, or, for a
  // file path, to the node text itself, alone and within a path.
  void ExpectKeywordForms(const std::u16string &Text) {
    for (const devpath::NodeTextPiece &Piece : devpath::SplitPathText(Text).Nodes) {
      std::u16string NodeText(Piece.Text);
      std::optional<ByteVector> Node = ConvertNode(NodeText);
      if (!Node) {
        continue;
      }
      SCOPED_TRACE(Shown(NodeText));
      devpath::Result<std::u16string> Decoded = devpath::DecodeDeviceNode(*Node);
      ASSERT_TRUE(Decoded.Ok()) << Decoded.Error().Message;
      const NodeKindRow *Built = KeywordCallRow(NodeText);
      if (Built == nullptr) {
        EXPECT_EQ(Shown(*Decoded), Shown(NodeText));
        ByteVector Path = *Node;
        Path.insert(Path.end(), {END_DEVICE_PATH_TYPE, END_ENTIRE_DEVICE_PATH_SUBTYPE, 4, 0});
        devpath::Result<std::u16string> InPath = devpath::DecodeDevicePath(Path);
        ASSERT_TRUE(InPath.Ok());
        EXPECT_EQ(Shown(*InPath), Shown(NodeText));
      } else if (!Built->IsGeneric()) {
        const NodeKindRow *Written = KeywordCallRow(*Decoded);
        ASSERT_NE(Written, nullptr) << Shown(*Decoded);
        EXPECT_FALSE(Written->IsGeneric()) << Shown(*Decoded);
        EXPECT_EQ(Written->Type, Built->Type) << Shown(*Decoded);
        EXPECT_EQ(Written->SubType, Built->SubType) << Shown(*Decoded);
      }
    }
  }
};

TEST_F(DecodeRoundTripTest, RandomBinaryPathsComeBackByteForByte) {
  Random Rng(0x5EED0001);
  for (int Run = 0; Run < kRandomPaths; Run++) {
    ByteVector Bytes = RandomPath(Rng);
    SCOPED_TRACE(HexText(Bytes));
    ExpectRoundTrip(Bytes);
    if (HasFailure()) {
      return;
    }
  }
}

TEST_F(DecodeRoundTripTest, RandomTextsConvertToTheSameBytesAfterDecoding) {
  Random Rng(0x5EED0002);
  for (int Run = 0; Run < kRandomPaths; Run++) {
    std::u16string Text = RandomPathText(Rng);
    SCOPED_TRACE(Shown(Text));
    std::optional<ByteVector> Bytes = ConvertPath(Text);
    if (Bytes) {
      ExpectRoundTrip(*Bytes);
      ExpectCutAsTheConverterCuts(Text, *Bytes);
    }
    ExpectKeywordForms(Text);
    if (HasFailure()) {
      return;
    }
  }
}

}  // namespace
