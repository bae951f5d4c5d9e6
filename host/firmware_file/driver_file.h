// A DXE driver's firmware file: its dependency expression, PE32 image,
// user-interface name and version as sections of an EFI_FV_FILETYPE_DRIVER
// file, with the image and name optionally inside an LZMA section.
#pragma once

#include <string>

#include "host/firmware_file/bytes.h"
#include "host/pi/expected.h"
#include "uefi/guid.h"

namespace fwfile {

struct DriverFileContents {
  EFI_GUID Name{};
  Bytes Depex;  // binary form
  Bytes Image;  // PE32+
  std::u16string UserInterfaceName;
  std::u16string Version;
  uint16_t BuildNumber = 0;
  bool Compress = false;
};

// DXE_DEPEX, PE32, USER_INTERFACE, VERSION in that order; compressed, the
// PE32 and USER_INTERFACE sections form the stream of one GUID-defined LZMA
// section. The expression stays outside, so a dispatcher evaluates it
// without decompressing anything.
// An error when a section or the file cannot hold what it is given.
pi::Expected<Bytes> BuildDriverFile(const DriverFileContents &Contents);

}  // namespace fwfile
