// One node kind's look at one node's bytes: the named fields it finds (for
// the fields view), the parameters of its keyword's text, and whether that
// text can carry every byte of the node. Internal to the decoder.
#pragma once

#include <stddef.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/decode/node_fields.h"

namespace devpath {

// What the text is meant for: UTF-8 cannot carry a lone surrogate, so a
// node holding one is written in the generic form for UTF-8.
enum class TextTarget { Utf16, Utf8 };

// Where the text stands: among the other node texts of a path, where "/",
// "," and parentheses cut the text into nodes, or alone, as one node text.
enum class TextContext { Path, Node };

// A field of a node record: its name, offset and width in bytes.
struct FieldAt {
  const char *Name;
  size_t Offset;
  size_t Width;
};

// The field Member of a node record, named as the record names it.
// clang-format off
#define RECORD_FIELD(Record, Member) \
  ::devpath::FieldAt{#Member, offsetof(Record, Member), sizeof(Record::Member)}
// clang-format on

// One kind's look at one node: the fields it finds, the parameters of its
// keyword's text, and whether that text can carry every byte of the node.
class NodeReading {
 public:
  // Without WantFields the fields are not shown, which saves the decoder of
  // a whole path the work.
  NodeReading(std::span<const uint8_t> Node, TextTarget Target, bool WantFields = true)
      : Node(Node), Target(Target), WantFields(WantFields) {}

  std::span<const uint8_t> Bytes() const { return Node; }
  size_t Length() const { return Node.size(); }
  bool ForUtf8() const { return Target == TextTarget::Utf8; }

  // The field's bytes; empty, and the reading void, when the field does not
  // lie inside the node.
  std::span<const uint8_t> FieldBytes(const FieldAt &Field);
  // A little-endian number, shown as 0x...; Peek does not show it.
  uint64_t Number(const FieldAt &Field);
  uint64_t Peek(const FieldAt &Field);
  // A number stored most significant byte first.
  uint64_t BigEndianNumber(const FieldAt &Field);
  // A field that no parameter sets: the text can carry only zero there.
  void Reserved(const FieldAt &Field);
  // Bytes that tell this kind from the other kinds of its type and subtype
  // (a vendor GUID, an identifier, a class code): false when they differ.
  bool Fixed(const FieldAt &Field, std::span<const uint8_t> Expected);
  bool Fixed(const FieldAt &Field, uint64_t Expected);

  // A field's value as text, and a string field between quotes.
  void Show(const char *Name, std::u16string_view Value);
  void ShowQuoted(const char *Name, std::u16string_view Value);
  void Param(std::u16string Text);
  // The keyword's text cannot say what the node holds.
  void CannotWrite() { Writable = false; }

  bool Valid() const { return InsideNode; }
  bool CanWrite() const { return Writable && InsideNode; }
  size_t FixedFields() const { return FixedCount; }
  const std::vector<NodeField> &Fields() const { return Shown; }
  const std::vector<std::u16string> &Params() const { return Texts; }

 private:
  std::span<const uint8_t> Node;
  TextTarget Target;
  bool WantFields;
  bool InsideNode = true;
  bool Writable = true;
  size_t FixedCount = 0;
  std::vector<NodeField> Shown;
  std::vector<std::u16string> Texts;
};

}  // namespace devpath
