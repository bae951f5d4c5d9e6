// Generic nodes, given as type, subtype and raw data bytes, and the file path
// node that every text naming no keyword becomes.
#include <stddef.h>

#include "devpath_text/node_builders.h"
#include "support/address_text.h"
#include "support/memory.h"
#include "support/text.h"
#include "uefi/device_path_media.h"
#include "uefi/status.h"

namespace {

// Raw data follows the header of a generic node.
struct GENERIC_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
};
static_assert(sizeof(GENERIC_DEVICE_PATH) == 4);

}  // namespace

EFI_STATUS TextToGenericNode(UINT8 Type, CHAR16 *Text, EFI_DEVICE_PATH_PROTOCOL **Node) {
  CHAR16 *SubTypeText = NextParam(&Text);
  CHAR16 *DataText = NextParam(&Text);
  // An odd last digit is dropped.
  UINT64 DataSize = TextLength(DataText) / 2;
  GENERIC_DEVICE_PATH *Generic = nullptr;
  EFI_STATUS Status = AllocateNode(NodeKindInfo{Type, ParamToUint8(SubTypeText), 0},
                                   sizeof(GENERIC_DEVICE_PATH) + DataSize, Node, &Generic);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  // All or nothing: a character that is no hexadecimal digit (an "x" of a 0x
  // prefix included) leaves the data zero.
  (VOID) HexTextToBytes(DataText, DataSize * 2, reinterpret_cast<UINT8 *>(Generic + 1), DataSize);
  return EFI_SUCCESS;
}

EFI_STATUS TextToPathNode(CHAR16 *Text, EFI_DEVICE_PATH_PROTOCOL **Node) {
  CHAR16 *TypeText = NextParam(&Text);
  return TextToGenericNode(ParamToUint8(TypeText), Text, Node);
}

EFI_STATUS TextToHardwarePathNode(CHAR16 *Text, EFI_DEVICE_PATH_PROTOCOL **Node) {
  return TextToGenericNode(KindInfo(NodeKind::HardwarePath).Type, Text, Node);
}

EFI_STATUS TextToAcpiPathNode(CHAR16 *Text, EFI_DEVICE_PATH_PROTOCOL **Node) {
  return TextToGenericNode(KindInfo(NodeKind::AcpiPath).Type, Text, Node);
}

EFI_STATUS TextToMsgNode(CHAR16 *Text, EFI_DEVICE_PATH_PROTOCOL **Node) {
  return TextToGenericNode(KindInfo(NodeKind::Msg).Type, Text, Node);
}

EFI_STATUS TextToMediaPathNode(CHAR16 *Text, EFI_DEVICE_PATH_PROTOCOL **Node) {
  return TextToGenericNode(KindInfo(NodeKind::MediaPath).Type, Text, Node);
}

EFI_STATUS TextToBbsPathNode(CHAR16 *Text, EFI_DEVICE_PATH_PROTOCOL **Node) {
  return TextToGenericNode(KindInfo(NodeKind::BbsPath).Type, Text, Node);
}

EFI_STATUS TextToFilePathNode(CONST CHAR16 *Text, UINT64 Count, EFI_DEVICE_PATH_PROTOCOL **Node) {
  // The whole text and its terminator; nothing is trimmed.
  FILEPATH_DEVICE_PATH *FilePath = nullptr;
  EFI_STATUS Status =
      AllocateNode(NodeKindInfo{MEDIA_DEVICE_PATH, MEDIA_FILEPATH_DP, 0},
                   sizeof(FILEPATH_DEVICE_PATH) + (Count + 1) * sizeof(CHAR16), Node, &FilePath);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  // The node came zero-filled, so the terminator is already there.
  MemMove(FilePath + 1, Text, Count * sizeof(CHAR16));
  return EFI_SUCCESS;
}
