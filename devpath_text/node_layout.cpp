// The one builder of every node that a field list describes.
#include "devpath_text/node_layout.h"

#include "devpath_text/node_builders.h"
#include "support/address_text.h"
#include "support/memory.h"
#include "support/text_number.h"
#include "support/unaligned.h"
#include "uefi/status.h"

namespace {

// UEFI runs little-endian only, so a value's own bytes are its field's bytes.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__);

template <typename Word>
VOID StoreWord(UINT8 *Destination, UINT64 Value) {
  Word Low = static_cast<Word>(Value);
  __builtin_memcpy(Destination, &Low, sizeof(Low));
}

// The low Width bytes of Value, least significant first; Width is 1, 2, 4 or
// 8, as the table's compile-time check makes sure.
VOID StoreLittleEndian(UINT8 *Destination, UINTN Width, UINT64 Value) {
  switch (Width) {
    case 1:
      StoreWord<UINT8>(Destination, Value);
      return;
    case 2:
      StoreWord<UINT16>(Destination, Value);
      return;
    case 4:
      StoreWord<UINT32>(Destination, Value);
      return;
    default:
      StoreWord<UINT64>(Destination, Value);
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
    UINT8 *Destination = Bytes + Field->Offset;
    CHAR16 *Param = nullptr;
    UINT64 Number = 0;
    // The fills that give a number store it below; the others store their
    // field themselves.
    switch (Field->Fill) {
      case FieldFill::kFixedByte:
        *Destination = Field->Value;
        continue;
      case FieldFill::kFixedGuid:
        MemMove(Destination, &kFixedFieldGuids[Field->Value], sizeof(EFI_GUID));
        continue;
      case FieldFill::kGuid:
        StoreGuidText(*reinterpret_cast<UINT8(*)[16]>(Destination), NextParam(&Text));
        continue;
      case FieldFill::kHexBytes:
        // All or nothing: the field stays zero unless every digit is there.
        (VOID) HexTextToBytes(NextParam(&Text), 2 * Field->Width, Destination, Field->Width);
        continue;
      case FieldFill::kNumberBigEndian:
        WriteUnaligned64BigEndian(Destination, ParamToUint(NextParam(&Text)));
        continue;
      case FieldFill::kFixedNumber:
        Number = kFixedFieldNumbers[Field->Value];
        break;
      case FieldFill::kHexNumber:
        Number = HexTextToUintLenient(NextParam(&Text));
        break;
      case FieldFill::kNumberOrAllOnes:
        Param = NextParam(&Text);
        Number = ParamIsEmpty(Param) ? ~0ULL : ParamToUint(Param);
        break;
      case FieldFill::kEisaId:
        Number = TextToEisaId(NextParam(&Text));
        break;
      case FieldFill::kNumber:
      case FieldFill::kNode:
        Number = ParamToUint(NextParam(&Text));
        break;
    }
    StoreLittleEndian(Destination, Field->Width, Number);
  }
  return EFI_SUCCESS;
}
