// ConvertTextToDeviceNode on arbitrary UTF-16 text. The node must fill its
// pool block exactly; a keyword keeps the type, subtype and Length that its
// kind fixes whatever the parameters say; a text that matches no
// keyword row becomes exactly the file path node of that text; and null
// comes only from an empty text or an empty "Dns" parameter list.
#include <cstring>

#include "devpath_text/devpath_text.h"
#include "devpath_text/node_kinds.h"
#include "fuzz_common.h"
#include "support/device_path.h"

namespace {

size_t Length16(const char16_t *Text) {
  size_t Length = 0;
  while (Text[Length] != 0) {
    Length++;
  }
  return Length;
}

// The kind of the keyword row that the text matches: keyword, "(" directly
// after it, and a ")" somewhere after that. Null when no row matches.
const NodeKindInfo *MatchingKind(const std::vector<CHAR16> &Text) {
  const NodeKindInfo *Match = nullptr;
  for (size_t Row = 0; Row < kNodeKeywordCount; Row++) {
    const char16_t *Keyword = kNodeKeywords[Row];
    size_t Length = Length16(Keyword);
    if (Text.size() <= Length + 1 || std::memcmp(Text.data(), Keyword, Length * 2) != 0 ||
        Text[Length] != u'(') {
      continue;
    }
    bool Closed = false;
    for (size_t Index = Length + 1; Text[Index] != 0; Index++) {
      Closed = Closed || Text[Index] == u')';
    }
    if (Closed) {
      FUZZ_CHECK(Match == nullptr, "two keyword rows match one text");
      Match = &kNodeKinds[Row];
    }
  }
  return Match;
}

// The text's parameter list is empty: "Dns" with nothing before the ")".
bool IsEmptyDns(const std::vector<CHAR16> &Text) {
  static const char16_t kEmptyDns[] = u"Dns()";
  return Text.size() > 5 && std::memcmp(Text.data(), kEmptyDns, 10) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  fuzz::StartInput();
  size_t BlocksBefore = fuzz::Pool().LiveBlocks();
  std::vector<CHAR16> Text = fuzz::DecodeText(Data, Size);
  const std::vector<CHAR16> Original = Text;
  const size_t Characters = Text.size() - 1;

  EFI_DEVICE_PATH_PROTOCOL *Node = ConvertTextToDeviceNode(Text.data());
  FUZZ_CHECK(Text == Original, "the caller's text was changed");
  const NodeKindInfo *Kind = MatchingKind(Text);

  if (Node == nullptr) {
    // Texts this long can ask for nodes beyond the 16-bit Length.
    constexpr size_t kOversizeCharacters = 16382;
    FUZZ_CHECK(Characters == 0 || Characters >= kOversizeCharacters ||
                   (Kind != nullptr && IsEmptyDns(Text)),
               "a node text gave no node");
  } else {
    FUZZ_CHECK(Characters != 0, "an empty text gave a node");
    FUZZ_CHECK(fuzz::Pool().Owns(Node), "node is not a live pool block");
    const auto *Bytes = reinterpret_cast<const uint8_t *>(Node);
    size_t Length = fuzz::NodeLength(Bytes);
    FUZZ_CHECK(Length >= 4, "node Length " + std::to_string(Length));
    FUZZ_CHECK(fuzz::Pool().BlockSize(Node) == Length,
               "Length " + std::to_string(Length) + " in a block of " +
                   std::to_string(fuzz::Pool().BlockSize(Node)));
    if (Kind == nullptr) {
      // The file path fallback holds the whole text and one zero character.
      std::vector<uint8_t> Expected = {MEDIA_DEVICE_PATH, MEDIA_FILEPATH_DP,
                                       static_cast<uint8_t>(2 * (Characters + 3)),
                                       static_cast<uint8_t>((2 * (Characters + 3)) >> 8)};
      for (CHAR16 Unit : Text) {
        Expected.push_back(static_cast<uint8_t>(Unit));
        Expected.push_back(static_cast<uint8_t>(Unit >> 8));
      }
      FUZZ_CHECK(
          std::vector<uint8_t>(Bytes, Bytes + Length) == Expected,
          "file path node " + fuzz::Hex(Bytes, Length) + ", expected " + fuzz::Hex(Expected));
    } else {
      // A 0 in the kind is what the parameters decide.
      FUZZ_CHECK(Kind->Type == 0 || Bytes[0] == Kind->Type, "type " + std::to_string(Bytes[0]));
      FUZZ_CHECK(Kind->SubType == 0 || Bytes[1] == Kind->SubType,
                 "subtype " + std::to_string(Bytes[1]));
      FUZZ_CHECK(Kind->Length == 0 || Length == Kind->Length, "Length " + std::to_string(Length));
    }
    gBootServices->FreePool(Node);
  }
  fuzz::CheckPoolClean(BlocksBefore);
  FUZZ_CHECK(ConvertTextToDeviceNode(nullptr) == nullptr, "null text gives a node");
  return 0;
}
