// The fixed-field nodes: the fixed values the fields of node_layouts.inc may
// hold, and their field lists gathered into one table with an index by kind,
// so that no kind needs code of its own. The records are the public ones of
// uefi/device_path_*.h.
#include <stddef.h>

#include "devpath_text/node_builders.h"
#include "devpath_text/node_layout.h"
#include "uefi/device_path_guids.h"
#include "uefi/device_path_hardware.h"
#include "uefi/device_path_media.h"
#include "uefi/device_path_messaging.h"
#include "uefi/guid.h"

constexpr EFI_GUID kFixedFieldGuids[] = {
    gEfiPcAnsiGuid,
    gEfiVT100Guid,
    gEfiVT100PlusGuid,
    gEfiVTUTF8Guid,
    gEfiDebugPortDevicePathGuid,
    gEfiVirtualDiskGuid,
    gEfiVirtualCdGuid,
    gEfiPersistentVirtualDiskGuid,
    gEfiPersistentVirtualCdGuid,
};

constexpr UINT32 kFixedFieldNumbers[] = {
    PnpId(0x0A03), PnpId(0x0A08), PnpId(0x0604), PnpId(0x0301), PnpId(0x0501), PnpId(0x0401),
};

namespace {

template <UINTN Count>
constexpr UINTN FixedGuidIndex(CONST EFI_GUID (&Guids)[Count], CONST EFI_GUID &Guid) {
  UINTN Index = 0;
  while (Index < Count && !GuidEqual(Guids[Index], Guid)) {
    Index++;
  }
  return Index;
}

template <UINTN Count>
constexpr UINTN FixedNumberIndex(CONST UINT32 (&Numbers)[Count], UINT32 Number) {
  UINTN Index = 0;
  while (Index < Count && Numbers[Index] != Number) {
    Index++;
  }
  return Index;
}

constexpr UINTN kFixedGuidCount = sizeof(kFixedFieldGuids) / sizeof(kFixedFieldGuids[0]);
constexpr UINTN kFixedNumberCount = sizeof(kFixedFieldNumbers) / sizeof(kFixedFieldNumbers[0]);

// Fields whose value is fixed, held by index in the tables above.
#define NODE_FIXED_NUMBER(Record, Member, Number)                                    \
  FieldAt(offsetof(Record, Member), sizeof(Record::Member), FieldFill::kFixedNumber, \
          FixedNumberIndex(kFixedFieldNumbers, Number))
#define NODE_FIXED_GUID(Record, Member, Guid)                                      \
  FieldAt(offsetof(Record, Member), sizeof(Record::Member), FieldFill::kFixedGuid, \
          FixedGuidIndex(kFixedFieldGuids, Guid))

#define NODE_LAYOUT(Name, Record, ...) \
  static_assert(sizeof(Record) == KindInfo(NodeKind::Name).Length, "the record is not the node");
#include "devpath_text/node_layouts.inc"

// Every row's own entry and fields, one row after another, and an entry of
// no kind that ends the last row.
constexpr NodeField kNodeLayouts[] = {
#define NODE_LAYOUT(Name, Record, ...) NodeEntry(KindInfo(NodeKind::Name)), __VA_ARGS__,
#include "devpath_text/node_layouts.inc"
    NodeEntry({0, 0, 0}),
};
constexpr UINTN kNodeLayoutCount = sizeof(kNodeLayouts) / sizeof(kNodeLayouts[0]);

// The kind of each row, in row order; for the index only.
constexpr NodeKind kLayoutKinds[] = {
#define NODE_LAYOUT(Name, Record, ...) NodeKind::Name,
#include "devpath_text/node_layouts.inc"
};

// Where each kind's own entry is in kNodeLayouts, plus one; 0 for a kind
// without a row.
struct LayoutIndex {
  UINT8 Start[kNodeKeywordCount];
};
static_assert(kNodeLayoutCount < 0x100, "a layout index no longer fits a byte");

constexpr LayoutIndex MakeLayoutIndex() {
  LayoutIndex Index{};
  UINTN Row = 0;
  for (UINTN At = 0; At + 1 < kNodeLayoutCount; At++) {
    if (kNodeLayouts[At].Fill == FieldFill::kNode) {
      Index.Start[static_cast<UINTN>(kLayoutKinds[Row++])] = static_cast<UINT8>(At + 1);
    }
  }
  return Index;
}

constexpr LayoutIndex kLayoutIndex = MakeLayoutIndex();

// The widths that each fill can give.
constexpr bool WidthFitsFill(FieldFill Fill, UINTN Width) {
  switch (Fill) {
    case FieldFill::kNumber:
    case FieldFill::kNumberOrAllOnes:
    case FieldFill::kFixedNumber:
      return Width == 1 || Width == 2 || Width == 4 || Width == 8;
    case FieldFill::kNumberBigEndian:
    case FieldFill::kHexNumber:
      return Width == 8;
    case FieldFill::kEisaId:
      return Width == 4;
    case FieldFill::kGuid:
    case FieldFill::kFixedGuid:
      return Width == 16;
    case FieldFill::kHexBytes:
      return Width > 0;
    case FieldFill::kFixedByte:
      return Width == 1;
    case FieldFill::kNode:
      return false;
  }
  return false;
}

// True when every row has a kind of its own, each field lies inside its node
// after the header with a width its fill can give, no two fields of a node
// overlap, and every fixed value is in its table.
constexpr bool LayoutsAreSound() {
  bool Covered[256] = {};
  UINTN Length = 0;
  UINTN Rows = 0;
  for (UINTN At = 0; At + 1 < kNodeLayoutCount; At++) {
    CONST NodeField &Field = kNodeLayouts[At];
    if (Field.Fill == FieldFill::kNode) {
      Length = Field.Value;
      Rows++;
      for (bool &Byte : Covered) {
        Byte = false;
      }
      continue;
    }
    if (!WidthFitsFill(Field.Fill, Field.Width) ||
        Field.Offset < sizeof(EFI_DEVICE_PATH_PROTOCOL) || Field.Offset + Field.Width > Length) {
      return false;
    }
    if ((Field.Fill == FieldFill::kFixedGuid && Field.Value >= kFixedGuidCount) ||
        (Field.Fill == FieldFill::kFixedNumber && Field.Value >= kFixedNumberCount)) {
      return false;
    }
    for (UINTN Byte = Field.Offset; Byte < Field.Offset + Field.Width; Byte++) {
      if (Covered[Byte]) {
        return false;
      }
      Covered[Byte] = true;
    }
  }
  for (UINTN Row = 0; Row < Rows; Row++) {
    for (UINTN Other = 0; Other < Row; Other++) {
      if (kLayoutKinds[Row] == kLayoutKinds[Other]) {
        return false;
      }
    }
  }
  return Rows == sizeof(kLayoutKinds) / sizeof(kLayoutKinds[0]);
}
static_assert(LayoutsAreSound(), "a row of node_layouts.inc does not fit its node");

}  // namespace

CONST NodeField *NodeLayoutOf(NodeKind Kind) {
  UINTN Start = kLayoutIndex.Start[static_cast<UINTN>(Kind)];
  return Start == 0 ? nullptr : &kNodeLayouts[Start - 1];
}

#define NODE_LAYOUT(Name, Record, ...)                                           \
  EFI_STATUS TextTo##Name##Node(CHAR16 *Text, EFI_DEVICE_PATH_PROTOCOL **Node) { \
    return BuildLayoutNode(Text, Node, NodeLayoutOf(NodeKind::Name));            \
  }
#include "devpath_text/node_layouts.inc"
