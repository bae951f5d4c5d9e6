// The one builder of every node that a field list describes.
#include "devpath_text/node_layout.h"

#include "devpath_text/node_builders.h"
#include "support/address_text.h"
#include "support/memory.h"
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
UINT64 FieldNumber(CONST NodeField &Field, CONST CHAR16 *Param) {
  switch (Field.Fill) {
    case FieldFill::kHexNumber:
      return HexTextToUintLenient(Param);
    case FieldFill::kNumberOrAllOnes:
      return ParamIsEmpty(Param) ? ~0ULL : ParamToUint(Param);
    case FieldFill::kEisaId:
      return TextToEisaId(Param);
    case FieldFill::kFixedNumber:
      return kFixedFieldNumbers[Field.Value];
    default:
      return ParamToUint(Param);
  }
}

// Fills a field that takes a parameter, or the fixed number of one that
// does not (Param null).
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
      StoreLittleEndian(Destination, Field.Width, FieldNumber(Field, Param));
      return;
  }
}

}  // namespace

EFI_STATUS BuildLayoutNode(CHAR16 *Text, EFI_DEVICE_PATH_PROTOCOL **Node, CONST NodeField *Layout) {
  NodeKindInfo Kind = {Layout->Offset, Layout->Width, Layout->Value};
  EFI_STATUS Status = AllocateNode(Kind, Kind.Length, Node);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  UINT8 *Bytes = reinterpret_cast<UINT8 *>(*Node);
  for (CONST NodeField *Field = Layout + 1; Field->Fill != FieldFill::kNode; Field++) {
    switch (Field->Fill) {
      case FieldFill::kFixedByte:
        Bytes[Field->Offset] = Field->Value;
        break;
      case FieldFill::kFixedGuid:
        MemMove(Bytes + Field->Offset, &kFixedFieldGuids[Field->Value], sizeof(EFI_GUID));
        break;
      case FieldFill::kFixedNumber:
        FillField(Bytes, *Field, nullptr);
        break;
      default:
        FillField(Bytes, *Field, NextParam(&Text));
        break;
    }
  }
  return EFI_SUCCESS;
}
