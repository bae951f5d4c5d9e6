// Generic nodes, given as type, subtype and raw data bytes, and the file path
// node that every text naming no keyword becomes.
#include <stddef.h>

#include "devpath_text/node_builders.h"
#include "support/address_text.h"
#include "support/device_path.h"
#include "support/memory.h"
#include "support/text.h"

namespace {

// Media file path node (UEFI 2.x, "File Path Media Device Path").
struct FILEPATH_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  CHAR16 PathName[1];
};
static_assert(offsetof(FILEPATH_DEVICE_PATH, PathName) == 4);

constexpr UINT64 kGenericDataOffset = 4;

}  // namespace

EFI_DEVICE_PATH_PROTOCOL *TextToGenericNode(UINT8 Type, CHAR16 *Text) {
  CHAR16 *SubTypeText = NextParam(&Text);
  CHAR16 *DataText = NextParam(&Text);
  // An odd last digit is dropped.
  UINT64 DataSize = TextLength(DataText) / 2;
  UINT64 Length = kGenericDataOffset + DataSize;
  if (Length > kMaxNodeLength) {
    return nullptr;
  }
  EFI_DEVICE_PATH_PROTOCOL *Node = CreateDeviceNode(
      Type, static_cast<UINT8>(ParamToUint(SubTypeText)), static_cast<UINT16>(Length));
  if (Node == nullptr) {
    return nullptr;
  }
  // All or nothing: a character that is no hexadecimal digit (an "x" of a 0x
  // prefix included) leaves the data zero.
  (VOID) HexTextToBytes(DataText, DataSize * 2,
                        reinterpret_cast<UINT8 *>(Node) + kGenericDataOffset, DataSize);
  return Node;
}

EFI_DEVICE_PATH_PROTOCOL *TextToPathNode(CHAR16 *Text) {
  CHAR16 *TypeText = NextParam(&Text);
  return TextToGenericNode(static_cast<UINT8>(ParamToUint(TypeText)), Text);
}

EFI_DEVICE_PATH_PROTOCOL *TextToHardwarePathNode(CHAR16 *Text) {
  return TextToGenericNode(HARDWARE_DEVICE_PATH, Text);
}

EFI_DEVICE_PATH_PROTOCOL *TextToAcpiPathNode(CHAR16 *Text) {
  return TextToGenericNode(ACPI_DEVICE_PATH, Text);
}

EFI_DEVICE_PATH_PROTOCOL *TextToMsgNode(CHAR16 *Text) {
  return TextToGenericNode(MESSAGING_DEVICE_PATH, Text);
}

EFI_DEVICE_PATH_PROTOCOL *TextToMediaPathNode(CHAR16 *Text) {
  return TextToGenericNode(MEDIA_DEVICE_PATH, Text);
}

EFI_DEVICE_PATH_PROTOCOL *TextToBbsPathNode(CHAR16 *Text) {
  return TextToGenericNode(BBS_DEVICE_PATH, Text);
}

EFI_DEVICE_PATH_PROTOCOL *TextToFilePathNode(CONST CHAR16 *Text) {
  UINT64 Count = TextLength(Text);
  // The whole text and its terminator; nothing is trimmed.
  UINT64 Length = offsetof(FILEPATH_DEVICE_PATH, PathName) + (Count + 1) * sizeof(CHAR16);
  if (Length > kMaxNodeLength) {
    return nullptr;
  }
  EFI_DEVICE_PATH_PROTOCOL *Node =
      CreateDeviceNode(MEDIA_DEVICE_PATH, MEDIA_FILEPATH_DP, static_cast<UINT16>(Length));
  if (Node == nullptr) {
    return nullptr;
  }
  // The node came zero-filled, so the terminator is already there.
  MemMove(reinterpret_cast<UINT8 *>(Node) + offsetof(FILEPATH_DEVICE_PATH, PathName), Text,
          Count * sizeof(CHAR16));
  return Node;
}
