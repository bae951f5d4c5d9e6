// Fixed-length nodes built from a description of their fields rather than by
// code of their own: each field takes the next parameter (or a fixed value)
// and converts it in one of a few ways. The nodes so described are the rows
// of node_layouts.inc. Internal to the converter.
#pragma once

#include <stddef.h>

#include "devpath_text/node_kinds.h"
#include "uefi/base_types.h"
#include "uefi/device_path.h"
#include "uefi/guid.h"

// How a field is filled.
enum class FieldFill : UINT8 {
  kNode,             // no field: a node's own entry, which starts its field list
  kNumber,           // ParamToUint, cut to the field, little-endian
  kNumberBigEndian,  // ParamToUint, most significant byte first
  kHexNumber,        // always hexadecimal, with or without 0x (HexTextToUintLenient)
  kNumberOrAllOnes,  // all ones for an empty parameter, else as kNumber
  kEisaId,           // compressed EISA/PNP identifier (TextToEisaId)
  kGuid,             // registry-format GUID (StoreGuidText)
  kHexBytes,         // exactly two hexadecimal digits per byte, else left zero
  kFixedByte,        // Value; takes no parameter
  kFixedNumber,      // kFixedFieldNumbers[Value], little-endian; takes no parameter
  kFixedGuid,        // kFixedFieldGuids[Value]; takes no parameter
};

// One field of a node record: Width bytes at Offset. Every field but a fixed
// one takes the next parameter, in list order. A node's own entry (kNode)
// holds its Type, SubType and Length instead, in Offset, Width and Value.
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

constexpr NodeField FieldAt(UINTN Offset, UINTN Width, FieldFill Fill, UINTN Value) {
  return {static_cast<UINT8>(Offset), static_cast<UINT8>(Width), Fill, static_cast<UINT8>(Value)};
}

// The field Member of Record, filled as Fill says. Param, the parameter's
// name, is for the host decoder's warnings; the image holds no names.
#define NODE_FIELD(Record, Member, Fill, Param) \
  FieldAt(offsetof(Record, Member), sizeof(Record::Member), FieldFill::Fill, 0)

// The one-byte field Member of Record, always Value.
#define NODE_FIXED_BYTE(Record, Member, Value) \
  FieldAt(offsetof(Record, Member), sizeof(Record::Member), FieldFill::kFixedByte, Value)

// A node's own entry, which starts its field list.
constexpr NodeField NodeEntry(NodeKindInfo Kind) {
  return FieldAt(Kind.Type, Kind.SubType, FieldFill::kNode, Kind.Length);
}

// The fixed values that kFixedNumber and kFixedGuid fields hold, by index.
extern CONST UINT32 kFixedFieldNumbers[];
extern CONST EFI_GUID kFixedFieldGuids[];

// True when a row of node_layouts.inc describes the kind.
constexpr BOOLEAN NodeKindHasLayout(NodeKind Kind) {
  return
#define NODE_LAYOUT(Name, Record, ...) Kind == NodeKind::Name ||
#include "devpath_text/node_layouts.inc"
      false;
}

// The field list of a kind that has a layout, its own entry first; null for
// any other kind.
CONST NodeField *NodeLayoutOf(NodeKind Kind);

// The node that a field list describes: a zero-filled node of the Length in
// its own entry, with each field filled in turn. The statuses of
// AllocateNode.
EFI_STATUS BuildLayoutNode(CHAR16 *Text, EFI_DEVICE_PATH_PROTOCOL **Node, CONST NodeField *Layout);
