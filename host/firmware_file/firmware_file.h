// A firmware file read from its header and data (PI volume 3, "Firmware
// File System"): checksums verified, sections read.
#pragma once

#include <vector>

#include "host/firmware_file/bytes.h"
#include "host/firmware_file/read_error.h"
#include "host/firmware_file/read_limits.h"
#include "host/firmware_file/section.h"
#include "uefi/guid.h"

namespace fwfile {

struct FirmwareFile {
  EFI_GUID Name{};
  uint8_t Type = 0;
  uint8_t Attributes = 0;
  uint8_t State = 0;    // the bits as defined for erase polarity 0
  uint64_t Offset = 0;  // of the header, from the start of the input
  uint64_t Size = 0;    // header included
  uint32_t HeaderSize = 0;
  Bytes Data;                     // everything after the header
  std::vector<Section> Sections;  // for the types whose data is a section stream

  // DATA_VALID, not deleted: a file that the firmware may use.
  bool Usable() const;
};

// Where a file sits: its input, whether that stores State inverted (erase
// polarity 1), whether FFS3 large files may appear, and the limits.
struct FileContext {
  bool ErasePolarity = false;
  bool LargeFiles = false;
  ReadLimits Limits;
  uint64_t Decompressed = 0;  // so far, for all files of the input
};

// The file whose header starts at Offset of Input (a volume); its size comes
// from the header. Files that are not Usable() are checked only as far as
// their header goes.
pi::Expected<FirmwareFile> ReadFileAt(ByteView Input, size_t Offset, FileContext &Context);

// A lone file as BuildFirmwareFile writes it: exactly the file's bytes, its
// State as for erase polarity 0, and valid.
pi::Expected<FirmwareFile> ReadFirmwareFile(ByteView File, const ReadLimits &Limits = {});

}  // namespace fwfile
