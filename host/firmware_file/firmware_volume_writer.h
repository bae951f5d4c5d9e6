// A firmware volume built around firmware files.
#pragma once

#include <span>

#include "host/firmware_file/bytes.h"
#include "host/pi/expected.h"

namespace fwfile {

struct VolumeLayout {
  // Erased flash reads as 0xFF (polarity 1) or as 0x00.
  bool ErasePolarity = true;
  uint32_t BlockSize = 0x1000;
  // Whole blocks; 0 means the fewest that hold the header and the files.
  uint64_t Length = 0;
};

// An FFS2 volume with one block-map entry: the files in the order given,
// each at the next 8-byte boundary, their State stored per the erase
// polarity, and the gaps and the free space after them erased. The files
// come as BuildFirmwareFile writes them. An error when the layout cannot
// hold them or is larger than kMaxVolumeBytes (read_limits.h).
pi::Expected<Bytes> BuildFirmwareVolume(std::span<const Bytes> Files, const VolumeLayout &Layout);

}  // namespace fwfile
