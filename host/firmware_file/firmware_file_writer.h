// A firmware file built from its name, type and data.
#pragma once

#include "host/firmware_file/bytes.h"
#include "host/firmware_file/file_type.h"
#include "host/pi/expected.h"
#include "uefi/guid.h"

namespace fwfile {

// A valid FFS2 file with the CHECKSUM attribute, both checksums set and its
// State as for erase polarity 0 (a volume writer stores it per its own
// polarity). An error for data that makes the file larger than the 24-bit
// Size can say.
pi::Expected<Bytes> BuildFirmwareFile(const EFI_GUID &Name, FileType Type, ByteView Data);

}  // namespace fwfile
