// A firmware volume read from its bytes (PI volume 3, "Firmware Volume
// Format"): header, checksum and block map verified, its files read in
// order, free space checked to hold the erase value.
#pragma once

#include <optional>
#include <vector>

#include "host/firmware_file/firmware_file.h"
#include "host/firmware_file/firmware_volume_header.h"

namespace fwfile {

struct FirmwareVolume {
  EFI_GUID FileSystem{};
  uint64_t Length = 0;
  uint32_t Attributes = 0;
  uint16_t HeaderLength = 0;
  std::vector<EFI_FV_BLOCK_MAP_ENTRY> BlockMap;  // without the {0, 0} terminator
  std::optional<EFI_GUID> Name;                  // from the extended header, if any
  // The usable files in volume order; deleted files and files whose data is
  // not yet valid are stepped over.
  std::vector<FirmwareFile> Files;
  uint64_t FreeSpaceOffset = 0;  // where the erased space after the last file begins

  bool ErasePolarity() const { return (Attributes & EFI_FVB2_ERASE_POLARITY) != 0; }
};

// The volume that is exactly Volume (a volume file holds one volume).
pi::Expected<FirmwareVolume> ReadFirmwareVolume(ByteView Volume, const ReadLimits &Limits = {});

}  // namespace fwfile
