// Media and BIOS boot nodes. PLACEHOLDER: builders return null until implemented.
#include "devpath_text/node_builders.h"

EFI_DEVICE_PATH_PROTOCOL *TextToHDNode(CHAR16 *Text) {
  (void)Text;
  return nullptr;
}

EFI_DEVICE_PATH_PROTOCOL *TextToCDROMNode(CHAR16 *Text) {
  (void)Text;
  return nullptr;
}

EFI_DEVICE_PATH_PROTOCOL *TextToVenMediaNode(CHAR16 *Text) {
  (void)Text;
  return nullptr;
}

EFI_DEVICE_PATH_PROTOCOL *TextToMediaNode(CHAR16 *Text) {
  (void)Text;
  return nullptr;
}

EFI_DEVICE_PATH_PROTOCOL *TextToFvNode(CHAR16 *Text) {
  (void)Text;
  return nullptr;
}

EFI_DEVICE_PATH_PROTOCOL *TextToFvFileNode(CHAR16 *Text) {
  (void)Text;
  return nullptr;
}

EFI_DEVICE_PATH_PROTOCOL *TextToOffsetNode(CHAR16 *Text) {
  (void)Text;
  return nullptr;
}

EFI_DEVICE_PATH_PROTOCOL *TextToRamDiskNode(CHAR16 *Text) {
  (void)Text;
  return nullptr;
}

EFI_DEVICE_PATH_PROTOCOL *TextToVirtualDiskNode(CHAR16 *Text) {
  (void)Text;
  return nullptr;
}

EFI_DEVICE_PATH_PROTOCOL *TextToVirtualCDNode(CHAR16 *Text) {
  (void)Text;
  return nullptr;
}

EFI_DEVICE_PATH_PROTOCOL *TextToPersistentVirtualDiskNode(CHAR16 *Text) {
  (void)Text;
  return nullptr;
}

EFI_DEVICE_PATH_PROTOCOL *TextToPersistentVirtualCDNode(CHAR16 *Text) {
  (void)Text;
  return nullptr;
}

EFI_DEVICE_PATH_PROTOCOL *TextToBBSNode(CHAR16 *Text) {
  (void)Text;
  return nullptr;
}
