// Fixed-length nodes built from a description of their fields rather than by
// code of their own: each field takes the next parameter (or a fixed value)
// and converts it in one of a few ways. Internal to the converter.
#pragma once

#include <stddef.h>

#include "devpath_text/node_kinds.h"
#include "uefi/base_types.h"
#include "uefi/device_path.h"

// How a field is filled.
enum class FieldFill : UINT8 {
  kEnd,              // no field: the list ends here
  kNumber,           // ParamToUint, cut to the field, little-endian
  kNumberBigEndian,  // ParamToUint, most significant byte first
  kHexNumber,        // always hexadecimal, with or without 0x (HexTextToUintLenient)
  kNumberOrAllOnes,  // all ones for an empty parameter, else as kNumber
  kEisaId,           // compressed EISA/PNP identifier (TextToEisaId)
  kGuid,             // registry-format GUID (StoreGuidText)
  kHexBytes,         // exactly two hexadecimal digits per byte, else left zero
  kFixedByte,        // Value; takes no parameter
};

// One field of a node record: Width bytes at Offset. Every field but a fixed
// one takes the next parameter, in list order.
struct NodeField {
  UINT8 Offset;
  UINT8 Width;
  FieldFill Fill;
  UINT8 Value;
};
static_assert(offsetof(NodeField, Offset) == 0);
static_assert(offsetof(NodeField, Width) == 1);
static_assert(offsetof(NodeField, Fill) == 2);
static_assert(offsetof(NodeField, Value) == 3);
static_assert(sizeof(NodeField) == 4);

constexpr NodeField FieldAt(UINTN Offset, UINTN Width, FieldFill Fill, UINT8 Value) {
  return {static_cast<UINT8>(Offset), static_cast<UINT8>(Width), Fill, Value};
}

// The field Member of Record, filled as Fill says.
#define NODE_FIELD(Record, Member, Fill) \
  FieldAt(offsetof(Record, Member), sizeof(Record::Member), FieldFill::Fill, 0)

// The one-byte field Member of Record, always Value.
#define NODE_FIXED_BYTE(Record, Member, Value) \
  FieldAt(offsetof(Record, Member), sizeof(Record::Member), FieldFill::kFixedByte, Value)

// The end of a field list.
constexpr NodeField kNodeFieldsEnd = {0, 0, FieldFill::kEnd, 0};

// True when every field lies inside a record of Size bytes after the header,
// with a width its fill can give, no two fields overlap, and the list ends
// with its end entry and nowhere else.
template <UINTN Count>
constexpr bool FieldsFitRecord(CONST NodeField (&Fields)[Count], UINTN Size) {
  bool Covered[256] = {};
  for (UINTN Index = 0; Index + 1 < Count; Index++) {
    CONST NodeField &Field = Fields[Index];
    UINTN Width = Field.Width;
    bool WidthFits = false;
    switch (Field.Fill) {
      case FieldFill::kNumber:
      case FieldFill::kNumberOrAllOnes:
        WidthFits = Width == 1 || Width == 2 || Width == 4 || Width == 8;
        break;
      case FieldFill::kNumberBigEndian:
      case FieldFill::kHexNumber:
        WidthFits = Width == 8;
        break;
      case FieldFill::kEisaId:
        WidthFits = Width == 4;
        break;
      case FieldFill::kGuid:
        WidthFits = Width == 16;
        break;
      case FieldFill::kHexBytes:
        WidthFits = Width > 0;
        break;
      case FieldFill::kFixedByte:
        WidthFits = Width == 1;
        break;
      case FieldFill::kEnd:
        return false;
    }
    if (!WidthFits || Field.Offset < sizeof(EFI_DEVICE_PATH_PROTOCOL) ||
        Field.Offset + Width > Size) {
      return false;
    }
    for (UINTN Byte = Field.Offset; Byte < Field.Offset + Width; Byte++) {
      if (Covered[Byte]) {
        return false;
      }
      Covered[Byte] = true;
    }
  }
  return Fields[Count - 1].Fill == FieldFill::kEnd;
}

// The node of a fixed-length kind whose fields Fields describes: a zero-filled
// node of the kind's Length with each field filled in turn. The statuses of
// AllocateNode.
EFI_STATUS BuildLayoutNode(CHAR16 *Text, EFI_DEVICE_PATH_PROTOCOL **Node, NodeKindInfo Kind,
                           CONST NodeField *Fields);

// The builder of Kind, whose node Record describes whole and Fields field by
// field; checked when it is instantiated.
template <NodeKind Kind, typename Record, CONST auto &Fields>
EFI_STATUS BuildLayoutNode(CHAR16 *Text, EFI_DEVICE_PATH_PROTOCOL **Node) {
  static_assert(KindInfo(Kind).Length == sizeof(Record), "the record is not the kind's node");
  static_assert(FieldsFitRecord(Fields, sizeof(Record)), "the fields do not fit the record");
  return BuildLayoutNode(Text, Node, KindInfo(Kind), Fields);
}
