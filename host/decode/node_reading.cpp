#include "host/decode/node_reading.h"

#include <algorithm>

#include "host/decode/field_text.h"
#include "host/text/text_codec.h"

namespace devpath {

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
  // Starts at the last byte, the most significant one: 34 12 gives 0x12, then 0x1234.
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
  // Expected is laid out little-endian, so 0x0A03 in two bytes compares as 03 0A. A field wider
  // than eight bytes cannot match, because the sizes then differ.
  return Fixed(Field, std::span<const uint8_t>(Bytes, std::min(Field.Width, sizeof(Bytes))));
}

void NodeReading::Show(const char *Name, std::u16string_view Value) {
  if (WantFields) {
    Shown.push_back({Name, text::Utf16ToUtf8Lossy(Value)});
  }
}

void NodeReading::ShowQuoted(const char *Name, std::u16string_view Value) {
  if (WantFields) {
    Shown.push_back({Name, QuotedText(Value)});
  }
}

void NodeReading::Param(std::u16string Text) {
  if (Texts.empty()) {
    // Most keywords take a few parameters: one allocation for them.
    Texts.reserve(4);
  }
  Texts.push_back(std::move(Text));
}

}  // namespace devpath
