// The one builder of every node that a field list describes.
#include "devpath_text/node_layout.h"

#include "devpath_text/node_builders.h"
#include "support/address_text.h"
#include "support/text_number.h"
#include "support/unaligned.h"
#include "uefi/status.h"

namespace {

// The low Width bytes of Value, least significant first. A plain byte loop:
// vectorised or unrolled, it would take far more code than the few bytes it
// stores.
VOID StoreLittleEndian(UINT8 *Destination, UINTN Width, UINT64 Value) {
#pragma clang loop vectorize(disable) interleave(disable) unroll(disable)
  for (UINTN Index = 0; Index < Width; Index++) {
    Destination[Index] = static_cast<UINT8>(Value >> (8 * Index));
  }
}

// The field's value for the fills that give a number.
UINT64 FieldNumber(FieldFill Fill, CONST CHAR16 *Param) {
  switch (Fill) {
    case FieldFill::kHexNumber:
      return HexTextToUintLenient(Param);
    case FieldFill::kNumberOrAllOnes:
      return ParamIsEmpty(Param) ? ~0ULL : ParamToUint(Param);
    case FieldFill::kEisaId:
      return TextToEisaId(Param);
    default:
      return ParamToUint(Param);
  }
}

VOID FillField(UINT8 *Node, CONST NodeField &Field, CONST CHAR16 *Param) {
  UINT8 *Destination = Node + Field.Offset;
  switch (Field.Fill) {
    case FieldFill::kGuid:
      StoreGuidText(*reinterpret_cast<UINT8(*)[16]>(Destination), Param);
      return;
    case FieldFill::kHexBytes:
      // All or nothing: the field stays zero unless every digit is there.
      (VOID) HexTextToBytes(Param, 2 * Field.Width, Destination, Field.Width);
      return;
    case FieldFill::kNumberBigEndian:
      WriteUnaligned64BigEndian(Destination, ParamToUint(Param));
      return;
    default:
      StoreLittleEndian(Destination, Field.Width, FieldNumber(Field.Fill, Param));
      return;
  }
}

}  // namespace

EFI_STATUS BuildLayoutNode(CHAR16 *Text, EFI_DEVICE_PATH_PROTOCOL **Node, NodeKindInfo Kind,
                           CONST NodeField *Fields) {
  EFI_STATUS Status = AllocateNode(Kind, Kind.Length, Node);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  UINT8 *Bytes = reinterpret_cast<UINT8 *>(*Node);
  for (; Fields->Fill != FieldFill::kEnd; Fields++) {
    if (Fields->Fill == FieldFill::kFixedByte) {
      Bytes[Fields->Offset] = Fields->Value;
    } else {
      FillField(Bytes, *Fields, NextParam(&Text));
    }
  }
  return EFI_SUCCESS;
}
