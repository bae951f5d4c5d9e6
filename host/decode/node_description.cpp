#include "host/decode/node_description.h"

#include <algorithm>
#include <optional>
#include <span>
#include <vector>

#include "host/decode/field_text.h"
#include "host/decode/file_path_text.h"

namespace devpath {

namespace {

// Each row tried gets a NodeReading of its own, so parameters and marks left by a reader that
// gives up do not reach the next row.
struct Candidate {
  const NodeKindRow *Row;
  NodeReading Reading;
};

// The next candidate wins when it fixes more bytes; the earlier row on a tie.
bool Beats(const Candidate &Next, const std::optional<Candidate> &Best) {
  return !Best || Next.Reading.FixedFields() > Best->Reading.FixedFields();
}

// The keyword rows (the generic ones aside) by type and subtype, each group
// in table order: a node's candidates without a walk over the whole table.
struct RowOfSubtype {
  uint16_t Key;
  const NodeKindRow *Row;
};

uint16_t SubtypeKey(uint8_t Type, uint8_t SubType) {
  return static_cast<uint16_t>(Type << 8 | SubType);
}

std::span<const RowOfSubtype> RowsOfSubtype(uint8_t Type, uint8_t SubType) {
  static const std::vector<RowOfSubtype> kRows = [] {
    std::vector<RowOfSubtype> Rows;
    for (const NodeKindRow &Row : NodeKindRows()) {
      if (!Row.IsGeneric()) {
        Rows.push_back({SubtypeKey(Row.Type, Row.SubType), &Row});
      }
    }
    std::stable_sort(Rows.begin(), Rows.end(),
                     [](const RowOfSubtype &A, const RowOfSubtype &B) { return A.Key < B.Key; });
    return Rows;
  }();
  const uint16_t Key = SubtypeKey(Type, SubType);
  auto [First, Last] =
      std::equal_range(kRows.begin(), kRows.end(), RowOfSubtype{Key, nullptr},
                       [](const RowOfSubtype &A, const RowOfSubtype &B) { return A.Key < B.Key; });
  return {First, Last};
}

// TakeFields: the generic fields are the node's fields, no kind having
// found its layout.
void DescribeGeneric(std::span<const uint8_t> Node, TextTarget Target, NodeDescription &Description,
                     std::u16string &Text, bool TakeFields) {
  const NodeKindRow &Row = GenericKindOf(Node[0]);
  NodeReading Reading(Node, Target, TakeFields);
  Row.Form->Read(Reading);
  AppendKeywordText(Row, Reading.Params(), Text);
  Description.TextKeyword = Row.Keyword;
  Description.Generic = true;
  if (TakeFields) {
    Description.FieldsKind = Row.Name;
    Description.Fields = Reading.Fields();
  }
}

bool DescribeFilePath(std::span<const uint8_t> Node, TextContext Context, TextTarget Target,
                      bool WithFields, NodeDescription &Description, std::u16string &Text) {
  if (Node[0] != MEDIA_DEVICE_PATH || Node[1] != MEDIA_FILEPATH_DP) {
    return false;
  }
  std::optional<std::u16string> Written = FilePathText(Node, Context, Target);
  // The fields show the characters whether or not they read back.
  std::optional<std::u16string> Characters = FilePathCharacters(Node);
  if (Characters && WithFields) {
    Description.FieldsKind = "FilePath";
    Description.Fields = {{"PathName", QuotedText(*Characters)}};
  }
  if (!Written) {
    DescribeGeneric(Node, Target, Description, Text, WithFields && !Characters);
    return true;
  }
  Text += *Written;
  Description.TextKeyword = u"FilePath";
  return true;
}

const char *EndKind(std::span<const uint8_t> Node) {
  // An end node is a bare header; one of another size gets no end kind and keeps the fields found
  // for it.
  if (Node[0] != END_DEVICE_PATH_TYPE || Node.size() != sizeof(EFI_DEVICE_PATH_PROTOCOL)) {
    return nullptr;
  }
  if (Node[1] == END_ENTIRE_DEVICE_PATH_SUBTYPE) {
    return "End";
  }
  return Node[1] == END_INSTANCE_DEVICE_PATH_SUBTYPE ? "EndInstance" : nullptr;
}

}  // namespace

namespace {

// The description, its text added to Text (Description.Text or a buffer of
// the caller's).
void Describe(std::span<const uint8_t> Node, TextContext Context, TextTarget Target,
              bool WithFields, NodeDescription &Description, std::u16string &Text) {
  if (DescribeFilePath(Node, Context, Target, WithFields, Description, Text)) {
    return;
  }
  // The layout's reading is kept only for the fields view; the text needs
  // the writer's alone.
  const NodeKindRow *LayoutRow = nullptr;
  size_t LayoutFixed = 0;
  std::optional<Candidate> Layout;
  std::optional<Candidate> Writer;
  for (const RowOfSubtype &Each : RowsOfSubtype(Node[0], Node[1])) {
    const NodeKindRow &Row = *Each.Row;
    if (Row.Length != 0 && Row.Length != Node.size()) {
      continue;
    }
    Candidate Next{&Row, NodeReading(Node, Target, WithFields)};
    if (!Row.Form->Read(Next.Reading) || !Next.Reading.Valid()) {
      continue;
    }
    if (LayoutRow == nullptr || Next.Reading.FixedFields() > LayoutFixed) {
      LayoutRow = &Row;
      LayoutFixed = Next.Reading.FixedFields();
      if (WithFields) {
        Layout = Next;
      }
    }
    if (Next.Reading.CanWrite() && Beats(Next, Writer)) {
      Writer = std::move(Next);
    }
  }
  if (LayoutRow != nullptr) {
    Description.FieldsKind = LayoutRow->Name;
    if (Layout) {
      Description.Fields = Layout->Reading.Fields();
    }
  }
  if (!Writer) {
    DescribeGeneric(Node, Target, Description, Text, WithFields && LayoutRow == nullptr);
    if (const char *End = EndKind(Node)) {
      Description.FieldsKind = End;
      Description.Fields.clear();
    }
    return;
  }
  AppendKeywordText(*Writer->Row, Writer->Reading.Params(), Text);
  Description.TextKeyword = Writer->Row->Keyword;
}

}  // namespace

NodeDescription DescribeNode(std::span<const uint8_t> Node, TextContext Context, TextTarget Target,
                             bool WithFields) {
  NodeDescription Description;
  Describe(Node, Context, Target, WithFields, Description, Description.Text);
  return Description;
}

void AppendNodeText(std::span<const uint8_t> Node, TextContext Context, TextTarget Target,
                    std::u16string &Out) {
  NodeDescription Unused;
  Describe(Node, Context, Target, false, Unused, Out);
}

}  // namespace devpath
