#include "host/decode/node_description.h"

#include <optional>

#include "host/decode/field_text.h"
#include "host/decode/file_path_text.h"

namespace devpath {

namespace {

struct Candidate {
  const NodeKindRow *Row;
  NodeReading Reading;
};

// Keeps the candidate that fixes more bytes; the earlier row on a tie.
void KeepBest(std::optional<Candidate> &Best, const Candidate &Next) {
  if (!Best || Next.Reading.FixedFields() > Best->Reading.FixedFields()) {
    Best = Next;
  }
}

// TakeFields: the generic fields are the node's fields, no kind having
// found its layout.
void DescribeGeneric(std::span<const uint8_t> Node, TextTarget Target, NodeDescription &Description,
                     bool TakeFields) {
  const NodeKindRow &Row = GenericKindOf(Node[0]);
  NodeReading Reading(Node, Target, TakeFields);
  Row.Form->Read(Reading);
  Description.Text = KeywordText(Row, Reading.Params());
  Description.TextKeyword = Row.Keyword;
  Description.Generic = true;
  if (TakeFields) {
    Description.FieldsKind = Row.Name;
    Description.Fields = Reading.Fields();
  }
}

bool DescribeFilePath(std::span<const uint8_t> Node, TextContext Context, TextTarget Target,
                      bool WithFields, NodeDescription &Description) {
  if (Node[0] != MEDIA_DEVICE_PATH || Node[1] != MEDIA_FILEPATH_DP) {
    return false;
  }
  std::optional<std::u16string> Text = FilePathText(Node, Context, Target);
  // The fields show the characters whether or not they read back.
  std::optional<std::u16string> Characters = FilePathCharacters(Node);
  if (Characters && WithFields) {
    Description.FieldsKind = "FilePath";
    Description.Fields = {{"PathName", QuotedText(*Characters)}};
  }
  if (!Text) {
    DescribeGeneric(Node, Target, Description, WithFields && !Characters);
    return true;
  }
  Description.Text = *Text;
  Description.TextKeyword = u"FilePath";
  return true;
}

const char *EndKind(std::span<const uint8_t> Node) {
  if (Node[0] != END_DEVICE_PATH_TYPE || Node.size() != sizeof(EFI_DEVICE_PATH_PROTOCOL)) {
    return nullptr;
  }
  if (Node[1] == END_ENTIRE_DEVICE_PATH_SUBTYPE) {
    return "End";
  }
  return Node[1] == END_INSTANCE_DEVICE_PATH_SUBTYPE ? "EndInstance" : nullptr;
}

}  // namespace

NodeDescription DescribeNode(std::span<const uint8_t> Node, TextContext Context, TextTarget Target,
                             bool WithFields) {
  NodeDescription Description;
  if (DescribeFilePath(Node, Context, Target, WithFields, Description)) {
    return Description;
  }
  std::optional<Candidate> Layout;
  std::optional<Candidate> Writer;
  for (const NodeKindRow &Row : NodeKindRows()) {
    if (Row.IsGeneric() || Row.Type != Node[0] || Row.SubType != Node[1] ||
        (Row.Length != 0 && Row.Length != Node.size())) {
      continue;
    }
    Candidate Next{&Row, NodeReading(Node, Target, WithFields)};
    if (!Row.Form->Read(Next.Reading) || !Next.Reading.Valid()) {
      continue;
    }
    KeepBest(Layout, Next);
    if (Next.Reading.CanWrite()) {
      KeepBest(Writer, Next);
    }
  }
  if (Layout) {
    Description.FieldsKind = Layout->Row->Name;
    Description.Fields = Layout->Reading.Fields();
  }
  if (!Writer) {
    DescribeGeneric(Node, Target, Description, WithFields && !Layout);
    if (const char *End = EndKind(Node)) {
      Description.FieldsKind = End;
      Description.Fields.clear();
    }
    return Description;
  }
  Description.Text = KeywordText(*Writer->Row, Writer->Reading.Params());
  Description.TextKeyword = Writer->Row->Keyword;
  return Description;
}

}  // namespace devpath
