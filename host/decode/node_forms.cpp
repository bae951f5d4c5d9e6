#include "host/decode/node_forms.h"

#include <algorithm>
#include <string_view>

#include "host/decode/utf16_text.h"
#include "host/decode/value_text.h"

namespace devpath {

namespace {

constexpr NodeKindRow kRows[] = {
#define NODE_KIND(Name, Keyword, Type, SubType, Length) \
  {u"" Keyword, Keyword, Type, SubType, Length, &k##Name##Form},
#include "devpath_text/node_kinds.inc"
};

}  // namespace

std::span<const uint8_t> NodeReading::FieldBytes(const FieldAt &Field) {
  if (Field.Offset + Field.Width > Node.size()) {
    InsideNode = false;
    return {};
  }
  return Node.subspan(Field.Offset, Field.Width);
}

uint64_t NodeReading::Peek(const FieldAt &Field) {
  uint64_t Value = 0;
  std::span<const uint8_t> Bytes = FieldBytes(Field);
  for (size_t Index = Bytes.size(); Index > 0; Index--) {
    Value = (Value << 8) | Bytes[Index - 1];
  }
  return Value;
}

uint64_t NodeReading::Number(const FieldAt &Field) {
  uint64_t Value = Peek(Field);
  if (WantFields) {
    Show(Field.Name, HexNumber(Value));
  }
  return Value;
}

uint64_t NodeReading::BigEndianNumber(const FieldAt &Field) {
  uint64_t Value = 0;
  for (uint8_t Byte : FieldBytes(Field)) {
    Value = (Value << 8) | Byte;
  }
  if (WantFields) {
    Show(Field.Name, HexNumber(Value));
  }
  return Value;
}

void NodeReading::Reserved(const FieldAt &Field) {
  if (Number(Field) != 0) {
    CannotWrite();
  }
}

bool NodeReading::Fixed(const FieldAt &Field, std::span<const uint8_t> Expected) {
  std::span<const uint8_t> Bytes = FieldBytes(Field);
  if (Bytes.size() != Expected.size() ||
      !std::equal(Bytes.begin(), Bytes.end(), Expected.begin())) {
    return false;
  }
  FixedCount++;
  return true;
}

bool NodeReading::Fixed(const FieldAt &Field, uint64_t Expected) {
  uint8_t Bytes[8] = {};
  for (size_t Index = 0; Index < Field.Width && Index < sizeof(Bytes); Index++) {
    Bytes[Index] = static_cast<uint8_t>(Expected >> (8 * Index));
  }
  return Fixed(Field, std::span<const uint8_t>(Bytes, std::min(Field.Width, sizeof(Bytes))));
}

void NodeReading::Show(const char *Name, std::u16string_view Value) {
  if (WantFields) {
    Shown.push_back({Name, Utf16ToUtf8(Value)});
  }
}

void NodeReading::ShowQuoted(const char *Name, std::u16string_view Value) {
  if (WantFields) {
    Shown.push_back({Name, QuotedText(Value)});
  }
}

void NodeReading::Param(std::u16string Text) {
  Texts.push_back(std::move(Text));
}

std::span<const NodeKindRow> NodeKindRows() {
  return kRows;
}

const NodeKindRow *FindNodeKind(std::u16string_view Keyword) {
  for (const NodeKindRow &Row : kRows) {
    if (Keyword == Row.Keyword) {
      return &Row;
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
    if (Row.Type == 0) {
      AnyType = &Row;
    }
  }
  return *AnyType;
}

std::u16string KeywordText(const NodeKindRow &Kind, const std::vector<std::u16string> &Params) {
  std::u16string Text(Kind.Keyword);
  Text += u'(';
  size_t Opened = 0;
  for (size_t Index = 0; Index < Params.size(); Index++) {
    Text += (Index == 0 ? u"" : u",") + Params[Index];
    Opened += static_cast<size_t>(std::count(Params[Index].begin(), Params[Index].end(), u'('));
  }
  Text += u')';
  return Text + std::u16string(Opened, u')');
}

bool ReadVendorTail(NodeReading &Reading, size_t GuidOffset) {
  size_t DataOffset = GuidOffset + 16;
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
  if (Ends || (Reading.ForUtf8() && HasLoneSurrogate(Text))) {
    Reading.CannotWrite();
  }
}

}  // namespace devpath
