// PLACEHOLDER until the parser lands.
#include "devpath_text/devpath_text.h"

EFI_DEVICE_PATH_PROTOCOL *ConvertTextToDevicePath(CONST CHAR16 *Text) {
  (void)Text;
  return nullptr;
}

EFI_DEVICE_PATH_PROTOCOL *ConvertTextToDeviceNode(CONST CHAR16 *Text) {
  (void)Text;
  return nullptr;
}
