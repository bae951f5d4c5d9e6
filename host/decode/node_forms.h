// The text forms of the node kinds, internal to the decoder: for each row
// of the keyword table (devpath_text/node_kinds.inc), a reader that takes a
// node's bytes apart into named fields and the parameters of the keyword's
// text (node_reading.h), and the list of the parameters as the converter
// reads them, which the warnings check.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "devpath_text/node_kinds.h"
#include "host/decode/layout_rows.h"
#include "host/decode/node_reading.h"
#include "host/decode/word_lists.h"
#include "uefi/device_path.h"

namespace devpath {

// How the converter reads a parameter, so that the warnings can tell text
// that says what it means from text that silently gives something else.
enum class ParamCheck : uint8_t {
  Unread,        // ignored, or any text has a meaning
  Number,        // decimal or 0x hexadecimal into Width bytes
  HexNumber,     // always hexadecimal, into Width bytes
  Guid,          // registry form; a bad one leaves zeros
  Ipv4,          // a bad address leaves zeros
  Ipv6,          // a bad address leaves zeros
  HexData,       // digit pairs, all or nothing: odd or bad data stays zero
  GenericData,   // digit pairs: bad data stays zero, an odd last digit is dropped
  HexBytes,      // exactly 2 x Width digits, else zeros
  EisaId,        // three letters and a hexadecimal product number
  EisaIdOrZero,  // an EISA identifier, or text starting with 0 for none
  Eui64,         // up to eight hexadecimal bytes between "-"
  EachNumber,    // this and every further parameter, numbers of Width bytes
  DnsAddresses,  // every parameter an address of the family the text shows
  MacAddress,    // 12 or 64 digits, by the interface type that follows
  HdSignature,   // a number after MBR, a GUID after GPT, unread otherwise
  UartParity,    // a parity letter first, else a number
};

struct ParamRule {
  const char *Name;
  ParamCheck Check;
  // Bytes of the field that a number lands in.
  uint8_t Width = 0;
  // Words the parameter may hold instead of a number.
  WordList Words = {};
  // Read only when this parameter and its paired neighbour are both given.
  bool Paired = false;
};

// The parameter rules of a fixed-field kind: one per field that its layout
// row leaves to the text, in row order, named by the row and checked as the
// row fills it.
template <NodeKind Kind>
constexpr std::array<ParamRule, LayoutParamCount(Kind)> LayoutParams() {
  std::array<ParamRule, LayoutParamCount(Kind)> Rules{};
  size_t Next = 0;
  for (const LayoutField &Field : LayoutRowOf(Kind).Fields) {
    if (Field.Width == 0 || Field.Fixed) {
      continue;
    }
    ParamRule &Rule = Rules.at(Next++);
    Rule.Name = Field.Param;
    Rule.Width = static_cast<uint8_t>(Field.Width);
    switch (Field.Fill) {
      case LayoutFill::kHexNumber:
        Rule.Check = ParamCheck::HexNumber;
        break;
      case LayoutFill::kEisaId:
        Rule.Check = ParamCheck::EisaId;
        Rule.Width = 0;
        break;
      case LayoutFill::kGuid:
        Rule.Check = ParamCheck::Guid;
        Rule.Width = 0;
        break;
      case LayoutFill::kHexBytes:
        Rule.Check = ParamCheck::HexBytes;
        break;
      case LayoutFill::kNumber:
      case LayoutFill::kNumberBigEndian:
      case LayoutFill::kNumberOrAllOnes:
      case LayoutFill::kFixed:
        Rule.Check = ParamCheck::Number;
        break;
    }
  }
  return Rules;
}

// The rules of a fixed-field kind, kept for the span of its form.
template <NodeKind Kind>
inline constexpr auto kLayoutParams = LayoutParams<Kind>();

struct NodeForm {
  // False when the node does not have this kind's layout (its discriminating
  // bytes differ, or its Length does not fit). The kind's fixed Length, if
  // any, is checked before.
  bool (*Read)(NodeReading &Reading);
  // The keyword's parameters in text order.
  std::span<const ParamRule> Params;
};

#define NODE_KIND(Name, Keyword, Type, SubType, Length) extern const NodeForm k##Name##Form;
#include "devpath_text/node_kinds.inc"

// A row of the keyword table as the decoder sees it.
struct NodeKindRow {
  std::u16string_view Keyword;
  const char *Name;
  uint8_t Type;
  uint8_t SubType;
  uint16_t Length;
  const NodeForm *Form;

  // The generic keywords take their subtype from the text.
  bool IsGeneric() const { return SubType == 0; }
};

// Every row, in table order.
std::span<const NodeKindRow> NodeKindRows();

// The row of a keyword, compared exactly.
const NodeKindRow *FindNodeKind(std::u16string_view Keyword);

// The generic keyword of a node type: HardwarePath for 1 and so on, Path for
// a type that has none of its own.
const NodeKindRow &GenericKindOf(uint8_t Type);

// Keyword text: the parameters between parentheses, separated by ",", and
// one ")" more after them for every "(" they hold, so that the parentheses
// of the node text balance.
std::u16string KeywordText(const NodeKindRow &Kind, const std::vector<std::u16string> &Params);
// The same text added to the end of Out.
void AppendKeywordText(const NodeKindRow &Kind, const std::vector<std::u16string> &Params,
                       std::u16string &Out);

// Shared pieces of the readers.

// The parameters of every vendor keyword with a GUID of the text.
inline constexpr ParamRule kVendorParams[] = {
    {"GUID", ParamCheck::Guid},
    {"vendor data", ParamCheck::HexData},
};

// The fields that the kind's layout row fixes (layout_rows.h): false when
// the node holds other values there.
bool ReadFixedFields(NodeReading &Reading, NodeKind Kind);
// Each field of the kind's layout row in row order, shown and as the next
// parameter: numbers as 0x..., GUIDs in registry form.
void ReadLayoutFields(NodeReading &Reading, NodeKind Kind);

// The reader of a kind whose row is numbers and GUIDs that fill its node.
template <NodeKind Kind>
bool ReadLayout(NodeReading &Reading) {
  static_assert(RowIsNumbersOnly(Kind, KindInfo(Kind).Length), "the row leaves bytes unread");
  ReadLayoutFields(Reading, Kind);
  return true;
}

// Vendor-defined data after a GUID (VenHw, VenMsg, VenMedia): GUID and data
// parameters.
bool ReadVendorTail(NodeReading &Reading, size_t GuidOffset);
// A registry-format GUID field, shown and as the next parameter.
void GuidParam(NodeReading &Reading, const FieldAt &Field);
// A number field and the next parameter: 0x... in hexadecimal.
uint64_t HexParam(NodeReading &Reading, const FieldAt &Field);
// The word for a number field if the list has one, else 0x...; a value
// without a word cannot be written when NumberAllowed is false.
uint64_t WordParam(NodeReading &Reading, const FieldAt &Field, WordList Words,
                   bool NumberAllowed = true);
// UTF-16 text that is to stand in a parameter: a character that a parameter
// cannot hold makes the node unwritable.
void CheckParamText(NodeReading &Reading, std::u16string_view Text);

}  // namespace devpath
