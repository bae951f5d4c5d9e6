// Hardware and ACPI nodes. PLACEHOLDER: builders return null until implemented.
#include "devpath_text/node_builders.h"

EFI_DEVICE_PATH_PROTOCOL *TextToPciNode(CHAR16 *Text) {
  (void)Text;
  return nullptr;
}

EFI_DEVICE_PATH_PROTOCOL *TextToPcCardNode(CHAR16 *Text) {
  (void)Text;
  return nullptr;
}

EFI_DEVICE_PATH_PROTOCOL *TextToMemoryMappedNode(CHAR16 *Text) {
  (void)Text;
  return nullptr;
}

EFI_DEVICE_PATH_PROTOCOL *TextToVenHwNode(CHAR16 *Text) {
  (void)Text;
  return nullptr;
}

EFI_DEVICE_PATH_PROTOCOL *TextToCtrlNode(CHAR16 *Text) {
  (void)Text;
  return nullptr;
}

EFI_DEVICE_PATH_PROTOCOL *TextToBMCNode(CHAR16 *Text) {
  (void)Text;
  return nullptr;
}

EFI_DEVICE_PATH_PROTOCOL *TextToAcpiNode(CHAR16 *Text) {
  (void)Text;
  return nullptr;
}

EFI_DEVICE_PATH_PROTOCOL *TextToPciRootNode(CHAR16 *Text) {
  (void)Text;
  return nullptr;
}

EFI_DEVICE_PATH_PROTOCOL *TextToPcieRootNode(CHAR16 *Text) {
  (void)Text;
  return nullptr;
}

EFI_DEVICE_PATH_PROTOCOL *TextToFloppyNode(CHAR16 *Text) {
  (void)Text;
  return nullptr;
}

EFI_DEVICE_PATH_PROTOCOL *TextToKeyboardNode(CHAR16 *Text) {
  (void)Text;
  return nullptr;
}

EFI_DEVICE_PATH_PROTOCOL *TextToSerialNode(CHAR16 *Text) {
  (void)Text;
  return nullptr;
}

EFI_DEVICE_PATH_PROTOCOL *TextToParallelPortNode(CHAR16 *Text) {
  (void)Text;
  return nullptr;
}

EFI_DEVICE_PATH_PROTOCOL *TextToAcpiExNode(CHAR16 *Text) {
  (void)Text;
  return nullptr;
}

EFI_DEVICE_PATH_PROTOCOL *TextToAcpiExpNode(CHAR16 *Text) {
  (void)Text;
  return nullptr;
}

EFI_DEVICE_PATH_PROTOCOL *TextToAcpiAdrNode(CHAR16 *Text) {
  (void)Text;
  return nullptr;
}
