#include "host/decode/node_forms.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <vector>

#include "host/decode/field_text.h"
#include "host/decode/layout_rows.h"
#include "host/text/text_codec.h"

namespace devpath {

namespace {

// The u"" before the keyword literal joins with it into one UTF-16 literal, so a single spelling
// in the include file serves both text forms.
constexpr NodeKindRow kRows[] = {
#define NODE_KIND(Name, Keyword, Type, SubType, Length) \
  {u"" Keyword, Keyword, Type, SubType, Length, &k##Name##Form},
#include "devpath_text/node_kinds.inc"
};

}  // namespace

std::span<const NodeKindRow> NodeKindRows() {
  return kRows;
}

namespace {

// The rows by the first character of their keyword, in table order: a
// lookup compares the few keywords that share it, not the whole table.
using KeywordIndex = std::array<std::vector<const NodeKindRow *>, 128>;

const KeywordIndex &RowsByFirstCharacter() {
  static const KeywordIndex Index = [] {
    KeywordIndex Built;
    for (const NodeKindRow &Row : kRows) {
      Built.at(Row.Keyword.front()).push_back(&Row);
    }
    return Built;
  }();
  return Index;
}

}  // namespace

const NodeKindRow *FindNodeKind(std::u16string_view Keyword) {
  if (Keyword.empty() || Keyword.front() >= 128) {
    return nullptr;
  }
  for (const NodeKindRow *Row : RowsByFirstCharacter()[Keyword.front()]) {
    if (Keyword == Row->Keyword) {
      return Row;
    }
  }
  return nullptr;
}

const NodeKindRow &GenericKindOf(uint8_t Type) {
  const NodeKindRow *AnyType = nullptr;
  for (const NodeKindRow &Row : kRows) {
    if (!Row.IsGeneric()) {
      continue;
    }
    if (Row.Type == Type && Type != 0) {
      return Row;
    }
    // The generic row of type 0 is the fallback and may stand before the wanted row, so it is only
    // remembered here. The table must hold one, as the return dereferences it.
    if (Row.Type == 0) {
      AnyType = &Row;
    }
  }
  return *AnyType;
}

std::u16string KeywordText(const NodeKindRow &Kind, const std::vector<std::u16string> &Params) {
  std::u16string Text;
  AppendKeywordText(Kind, Params, Text);
  return Text;
}

void AppendKeywordText(const NodeKindRow &Kind, const std::vector<std::u16string> &Params,
                       std::u16string &Out) {
  // Sized once, then written in place: a path of many nodes writes many.
  size_t Size = Kind.Keyword.size() + 2 + (Params.empty() ? 0 : Params.size() - 1);
  size_t Opened = 0;
  for (const std::u16string &Param : Params) {
    Size += Param.size();
    for (char16_t Unit : Param) {
      Opened += Unit == u'(' ? 1 : 0;
    }
  }
  const size_t Start = Out.size();
  Out.resize(Start + Size + Opened, u')');
  char16_t *Cursor = std::copy(Kind.Keyword.begin(), Kind.Keyword.end(), Out.data() + Start);
  *Cursor++ = u'(';
  for (size_t Index = 0; Index < Params.size(); Index++) {
    if (Index != 0) {
      *Cursor++ = u',';
    }
    Cursor = std::copy(Params[Index].begin(), Params[Index].end(), Cursor);
  }
  // The rest is the ")" that closes the list and one for each "(" it holds.
}

bool ReadFixedFields(NodeReading &Reading, NodeKind Kind) {
  for (const LayoutField &Field : LayoutRowOf(Kind).Fields) {
    if (!Field.Fixed) {
      continue;
    }
    FieldAt At{"fixed", Field.Offset, Field.Width};
    bool Same = Field.Guid != nullptr ? Reading.Fixed(At, GuidBytes(*Field.Guid))
                                      : Reading.Fixed(At, Field.Number);
    if (!Same) {
      return false;
    }
  }
  return true;
}

void ReadLayoutFields(NodeReading &Reading, NodeKind Kind) {
  for (const LayoutField &Field : LayoutRowOf(Kind).Fields) {
    if (Field.Width == 0) {
      continue;
    }
    FieldAt At{Field.Name, Field.Offset, Field.Width};
    if (Field.Fill == LayoutFill::kGuid) {
      GuidParam(Reading, At);
    } else {
      HexParam(Reading, At);
    }
  }
}

bool ReadVendorTail(NodeReading &Reading, size_t GuidOffset) {
  size_t DataOffset = GuidOffset + 16;
  // This test must come before subspan, which may not start past the end. With GuidOffset 4, a
  // node of 20 bytes gives the GUID alone, and one of 24 also gives four data bytes as eight
  // digits.
  if (Reading.Length() < DataOffset) {
    return false;
  }
  GuidParam(Reading, {"Guid", GuidOffset, 16});
  std::span<const uint8_t> Data = Reading.Bytes().subspan(DataOffset);
  if (!Data.empty()) {
    std::u16string Digits = HexDigits(Data);
    Reading.Show("Data", Digits);
    Reading.Param(Digits);
  }
  return true;
}

void GuidParam(NodeReading &Reading, const FieldAt &Field) {
  std::span<const uint8_t> Bytes = Reading.FieldBytes(Field);
  if (Bytes.size() != 16) {
    return;
  }
  std::u16string Text = GuidText(Bytes);
  Reading.Show(Field.Name, Text);
  Reading.Param(Text);
}

uint64_t HexParam(NodeReading &Reading, const FieldAt &Field) {
  uint64_t Value = Reading.Number(Field);
  Reading.Param(HexNumber(Value));
  return Value;
}

uint64_t WordParam(NodeReading &Reading, const FieldAt &Field, WordList Words, bool NumberAllowed) {
  uint64_t Value = Reading.Number(Field);
  std::optional<std::u16string> Word = WordFor(Words, Value);
  // The number is still appended below, so that later parameters keep their positions.
  if (!Word && !NumberAllowed) {
    Reading.CannotWrite();
  }
  Reading.Param(Word ? *Word : HexNumber(Value));
  return Value;
}

void CheckParamText(NodeReading &Reading, std::u16string_view Text) {
  // A parameter ends at ",", its list at ")", and the text at a zero.
  bool Ends = std::any_of(Text.begin(), Text.end(),
                          [](char16_t Unit) { return Unit == 0 || Unit == u',' || Unit == u')'; });
  if (Ends || (Reading.ForUtf8() && text::HasUnpairedSurrogate(Text))) {
    Reading.CannotWrite();
  }
}

}  // namespace devpath
