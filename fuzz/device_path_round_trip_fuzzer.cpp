// The decoder and the converter in both directions. The low bit of the first
// byte chooses what the rest is:
//   0: node recipes, from which a well-formed binary path is built:
//      its decoded text, UTF-16 and UTF-8, must convert back to the same
//      bytes, and the decoded text must give no warning but for a file path
//      that looks like a call;
//   1: UTF-16LE text: the decoded text of its conversion must convert to
//      the same bytes, and each node text's node must decode to a keyword
//      form of the same type and subtype (never a generic one) or, for a
//      file path, to the node text itself.
#include <optional>
#include <string>
#include <vector>

#include "devpath_text/devpath_text.h"
#include "fuzz_common.h"
#include "host/decode/device_path_decoder.h"
#include "host/decode/node_forms.h"
#include "host/decode/path_text_split.h"
#include "host/decode/text_warnings.h"
#include "host/text/text_codec.h"
#include "support/memory.h"

namespace {

using Bytes = std::vector<uint8_t>;

const std::vector<const devpath::NodeKindRow *> &KeywordRows() {
  static const std::vector<const devpath::NodeKindRow *> Rows = [] {
    std::vector<const devpath::NodeKindRow *> Keywords;
    for (const devpath::NodeKindRow &Row : devpath::NodeKindRows()) {
      if (!Row.IsGeneric()) {
        Keywords.push_back(&Row);
      }
    }
    return Keywords;
  }();
  return Rows;
}

// Reads the input byte by byte; zeros once it is used up.
struct ByteSource {
  const uint8_t *Data;
  size_t Size;
  size_t Next = 0;

  bool Done() const { return Next >= Size; }
  uint8_t Take() { return Next < Size ? Data[Next++] : 0; }
};

// One node: a selector byte (below 0xC0 a keyword row and its Length,
// otherwise a type and subtype from the next two bytes), a Length byte for
// a node without a fixed one, then the body.
Bytes NodeFrom(ByteSource &Source) {
  uint8_t Selector = Source.Take();
  uint8_t Type;
  uint8_t SubType;
  size_t Length;
  uint8_t LengthByte = Source.Take();
  if (Selector < 0xC0) {
    const devpath::NodeKindRow &Row = *KeywordRows()[Selector % KeywordRows().size()];
    Type = Row.Type;
    SubType = Row.SubType;
    Length = Row.Length != 0 && (LengthByte & 0x80) == 0 ? Row.Length : 4 + LengthByte % 96;
  } else {
    Type = Source.Take();
    SubType = Source.Take();
    Length = 4 + LengthByte % 96;
  }
  Bytes Node = {Type, SubType, static_cast<uint8_t>(Length), static_cast<uint8_t>(Length >> 8)};
  while (Node.size() < Length) {
    Node.push_back(Source.Take());
  }
  // The converter never makes what is not well formed: a file path node
  // ends with a zero character, and an end-of-path node would end the path.
  if (Type == MEDIA_DEVICE_PATH && SubType == MEDIA_FILEPATH_DP) {
    if (Length < 5) {
      Node[1] = MEDIA_CDROM_DP;
    } else {
      // For Length 5 the first of the two is the Length's high byte, 0.
      Node[Length - 2] = Length == 5 ? Node[3] : 0;
      Node[Length - 1] = 0;
    }
  }
  if (Type == END_DEVICE_PATH_TYPE && SubType == END_ENTIRE_DEVICE_PATH_SUBTYPE) {
    Node[1] = END_INSTANCE_DEVICE_PATH_SUBTYPE;
  }
  return Node;
}

std::optional<Bytes> Convert(const std::u16string &Text) {
  EFI_DEVICE_PATH_PROTOCOL *Path = ConvertTextToDevicePath(Text.c_str());
  if (Path == nullptr) {
    return std::nullopt;
  }
  Bytes Converted = fuzz::CheckReturnedPath(Path);
  PoolFree(Path);
  return Converted;
}

std::optional<Bytes> ConvertNode(const std::u16string &Text) {
  EFI_DEVICE_PATH_PROTOCOL *Node = ConvertTextToDeviceNode(Text.c_str());
  if (Node == nullptr) {
    return std::nullopt;
  }
  const auto *Start = reinterpret_cast<const uint8_t *>(Node);
  Bytes Converted(Start, Start + fuzz::NodeLength(Start));
  PoolFree(Node);
  return Converted;
}

std::string Shown(std::u16string_view Text) {
  return text::Utf16ToUtf8Lossy(Text);
}

void CheckRoundTrip(const Bytes &Path) {
  pi::Expected<std::u16string> Text = devpath::DecodeDevicePath(Path);
  FUZZ_CHECK(Text.Ok(), "a well-formed path did not decode: " + Text.Error().Message);
  std::optional<Bytes> Again = Convert(*Text);
  FUZZ_CHECK(Again && *Again == Path, fuzz::Hex(Path) + " decoded to " + Shown(*Text) +
                                          ", which converts to " +
                                          (Again ? fuzz::Hex(*Again) : std::string("null")));
  pi::Expected<std::string> Utf8 = devpath::DecodeDevicePathUtf8(Path);
  FUZZ_CHECK(Utf8.Ok(), "UTF-8 decoding failed: " + Utf8.Error().Message);
  pi::Expected<std::u16string> Widened = text::Utf8ToUtf16(*Utf8);
  FUZZ_CHECK(Widened.Ok(), "the UTF-8 text is no UTF-8: " + *Utf8);
  std::optional<Bytes> FromUtf8 = Convert(*Widened);
  FUZZ_CHECK(FromUtf8 && *FromUtf8 == Path,
             fuzz::Hex(Path) + " decoded to UTF-8 " + *Utf8 + ", which converts to something else");
  for (const devpath::TextWarning &Warning :
       devpath::TextWarnings(*Text, Path, devpath::TextKind::Path)) {
    FUZZ_CHECK(Warning.Class == devpath::WarningClass::FilePathLooksLikeCall,
               "decoded text " + Shown(*Text) + " warns: " + Warning.Message);
  }
}

const devpath::NodeKindRow *KeywordCallRow(std::u16string_view Text) {
  for (const devpath::NodeKindRow &Row : devpath::NodeKindRows()) {
    std::u16string_view Keyword = Row.Keyword;
    if (Text.size() > Keyword.size() && Text.substr(0, Keyword.size()) == Keyword &&
        Text[Keyword.size()] == u'(' && Text.find(u')', Keyword.size()) != Text.npos) {
      return &Row;
    }
  }
  return nullptr;
}

void CheckKeywordForms(const std::u16string &Text) {
  for (const devpath::NodeTextPiece &Piece : devpath::SplitPathText(Text).Nodes) {
    std::u16string NodeText(Piece.Text);
    std::optional<Bytes> Node = ConvertNode(NodeText);
    if (!Node) {
      continue;
    }
    pi::Expected<std::u16string> Decoded = devpath::DecodeDeviceNode(*Node);
    FUZZ_CHECK(Decoded.Ok(), "a converted node did not decode: " + Decoded.Error().Message);
    const devpath::NodeKindRow *Built = KeywordCallRow(NodeText);
    if (Built == nullptr) {
      FUZZ_CHECK(*Decoded == NodeText,
                 "file path " + Shown(NodeText) + " decoded to " + Shown(*Decoded));
      continue;
    }
    if (Built->IsGeneric()) {
      continue;
    }
    const devpath::NodeKindRow *Written = KeywordCallRow(*Decoded);
    FUZZ_CHECK(Written != nullptr && !Written->IsGeneric() && Written->Type == Built->Type &&
                   Written->SubType == Built->SubType,
               Shown(NodeText) + " decoded to " + Shown(*Decoded));
    FUZZ_CHECK(ConvertNode(*Decoded) == Node,
               Shown(NodeText) + " decoded to " + Shown(*Decoded) + ", which builds another node");
  }
}

void RunBinary(const uint8_t *Data, size_t Size) {
  ByteSource Source{Data, Size};
  Bytes Path;
  while (!Source.Done() && Path.size() < 1024) {
    Bytes Node = NodeFrom(Source);
    Path.insert(Path.end(), Node.begin(), Node.end());
  }
  Path.insert(Path.end(), {END_DEVICE_PATH_TYPE, END_ENTIRE_DEVICE_PATH_SUBTYPE, 4, 0});
  CheckRoundTrip(Path);
}

void RunText(const uint8_t *Data, size_t Size) {
  std::vector<CHAR16> Units = fuzz::DecodeText(Data, Size);
  std::u16string Text(Units.begin(), Units.end() - 1);
  std::optional<Bytes> Converted = Convert(Text);
  if (Converted) {
    CheckRoundTrip(*Converted);
  }
  CheckKeywordForms(Text);
  for (devpath::TextKind Kind : {devpath::TextKind::Path, devpath::TextKind::Node}) {
    for (const devpath::TextWarning &Warning : devpath::TextWarnings(Text, Converted, Kind)) {
      FUZZ_CHECK(Warning.Position <= Text.size(), "warning past the text: " + Warning.Message);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  fuzz::StartInput();
  if (Size < 1) {
    return 0;
  }
  size_t BlocksBefore = fuzz::Pool().LiveBlocks();
  if ((Data[0] & 1) == 0) {
    RunBinary(Data + 1, Size - 1);
  } else {
    RunText(Data + 1, Size - 1);
  }
  fuzz::CheckPoolClean(BlocksBefore);
  return 0;
}
