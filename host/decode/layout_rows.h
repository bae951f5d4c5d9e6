// The converter's layout rows (devpath_text/node_layouts.inc) as the decoder
// sees them: for each fixed-field kind, where its fields lie and which of
// them the keyword fixes (a PNP identifier, a vendor or disk type GUID, a
// USB class and subclass), so that the decoder tells the kinds of one
// subtype apart by the converter's own values, and the names of the
// parameters that fill the others. Internal to the decoder.
#pragma once

#include <stddef.h>

#include <array>
#include <cstddef>
#include <cstdint>

#include "devpath_text/node_kinds.h"
#include "uefi/device_path_guids.h"
#include "uefi/device_path_hardware.h"
#include "uefi/device_path_media.h"
#include "uefi/device_path_messaging.h"

namespace devpath {

// How the converter fills a field from its parameter: the fills that the
// rows name (a fill the decoder does not know does not compile).
enum class LayoutFill : uint8_t {
  kFixed,
  kNumber,
  kNumberBigEndian,
  kHexNumber,
  kNumberOrAllOnes,
  kEisaId,
  kGuid,
  kHexBytes,
};

// One field of a row: Width bytes at Offset; a fixed one always holds
// Number, or the GUID when Guid is set.
struct LayoutField {
  // The record's name of the field.
  const char *Name = nullptr;
  // The name of the parameter that fills it; null for a fixed field.
  const char *Param = nullptr;
  bool Fixed = false;
  size_t Offset = 0;
  size_t Width = 0;
  uint64_t Number = 0;
  const EFI_GUID *Guid = nullptr;
  LayoutFill Fill = LayoutFill::kFixed;
};

// Rows have at most this many fields; the rest of the list stays empty.
inline constexpr size_t kMaxLayoutFields = 6;

struct LayoutRow {
  NodeKind Kind;
  std::array<LayoutField, kMaxLayoutFields> Fields;
};

// clang-format off
#define NODE_FIELD(Record, Member, Fill, Param) \
  LayoutField{#Member, Param, false, offsetof(Record, Member), sizeof(Record::Member), 0, nullptr, \
              LayoutFill::Fill}
#define NODE_FIXED_BYTE(Record, Member, Value) \
  LayoutField{#Member, nullptr, true, offsetof(Record, Member), sizeof(Record::Member), Value, \
              nullptr}
#define NODE_FIXED_NUMBER(Record, Member, Value) \
  LayoutField{#Member, nullptr, true, offsetof(Record, Member), sizeof(Record::Member), Value, \
              nullptr}
#define NODE_FIXED_GUID(Record, Member, Guid) \
  LayoutField{#Member, nullptr, true, offsetof(Record, Member), sizeof(Record::Member), 0, \
              &(Guid)}
#define NODE_LAYOUT(Name, Record, ...) LayoutRow{NodeKind::Name, {__VA_ARGS__}},
// clang-format on
inline constexpr LayoutRow kLayoutRows[] = {
#include "devpath_text/node_layouts.inc"
};
#undef NODE_FIELD
#undef NODE_FIXED_BYTE
#undef NODE_FIXED_NUMBER
#undef NODE_FIXED_GUID

// The row of a kind; a kind without one has no fields.
constexpr LayoutRow LayoutRowOf(NodeKind Kind) {
  for (const LayoutRow &Row : kLayoutRows) {
    if (Row.Kind == Kind) {
      return Row;
    }
  }
  return {Kind, {}};
}

// True when the kind's keyword fixes the field at Offset.
constexpr bool FixesField(NodeKind Kind, size_t Offset) {
  for (const LayoutField &Field : LayoutRowOf(Kind).Fields) {
    if (Field.Fixed && Field.Offset == Offset) {
      return true;
    }
  }
  return false;
}

// The parameters that the kind's row takes: its fields but the fixed ones.
constexpr size_t LayoutParamCount(NodeKind Kind) {
  size_t Count = 0;
  for (const LayoutField &Field : LayoutRowOf(Kind).Fields) {
    if (Field.Width != 0 && !Field.Fixed) {
      Count++;
    }
  }
  return Count;
}

// True when the row's fields are numbers and GUIDs that fill the whole node
// after its header, so that reading them in turn reads every byte.
constexpr bool RowIsNumbersOnly(NodeKind Kind, size_t Length) {
  size_t Covered = 0;
  for (const LayoutField &Field : LayoutRowOf(Kind).Fields) {
    if (Field.Width == 0) {
      continue;
    }
    if (Field.Fixed ||
        (Field.Fill != LayoutFill::kNumber && Field.Fill != LayoutFill::kHexNumber &&
         Field.Fill != LayoutFill::kNumberOrAllOnes && Field.Fill != LayoutFill::kGuid)) {
      return false;
    }
    Covered += Field.Width;
  }
  return Covered + 4 == Length;
}

}  // namespace devpath
