// The decoder's three properties over random input:
//   - a well-formed binary path made of random node bytes decodes to a text
//     that converts back to the same bytes;
//   - the decoded text of a random text's conversion converts to the same
//     bytes as the text;
//   - a node that a keyword text builds decodes to a keyword form of the
//     same type and subtype, never a generic one, and a file path node built
//     from a node text decodes to that text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "decode_support.h"
#include "host/decode/device_path_decoder.h"
#include "host/decode/node_forms.h"
#include "host/decode/path_text_split.h"
#include "host/text/text_codec.h"

namespace {

using devpath::NodeKindRow;

constexpr int kRandomPaths = 3000;

class DecodeRoundTripTest : public DecodeTest {
 protected:
  // The decoded text, UTF-16 and UTF-8, converts back to the bytes.
  void ExpectRoundTrip(const ByteVector &Bytes) {
    pi::Expected<std::u16string> Text = devpath::DecodeDevicePath(Bytes);
    ASSERT_TRUE(Text.Ok()) << Text.Error().Message;
    SCOPED_TRACE(Shown(*Text));
    EXPECT_EQ(ConvertPath(*Text), Bytes);
    pi::Expected<std::string> Utf8 = devpath::DecodeDevicePathUtf8(Bytes);
    ASSERT_TRUE(Utf8.Ok()) << Utf8.Error().Message;
    pi::Expected<std::u16string> Widened = text::Utf8ToUtf16(*Utf8);
    ASSERT_TRUE(Widened.Ok()) << Widened.Error().Message;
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
      pi::Expected<std::u16string> Decoded = devpath::DecodeDeviceNode(*Node);
      ASSERT_TRUE(Decoded.Ok()) << Decoded.Error().Message;
      const NodeKindRow *Built = KeywordCallRow(NodeText);
      if (Built == nullptr) {
        EXPECT_EQ(Shown(*Decoded), Shown(NodeText));
        ByteVector Path = *Node;
        Path.insert(Path.end(), {END_DEVICE_PATH_TYPE, END_ENTIRE_DEVICE_PATH_SUBTYPE, 4, 0});
        pi::Expected<std::u16string> InPath = devpath::DecodeDevicePath(Path);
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
