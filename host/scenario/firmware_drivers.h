// The DXE drivers of a firmware file or volume, as the dispatcher takes
// them: each driver file's name, dependency expression, PE32 image and
// user-interface name, and the volume's a priori list. The files are read
// by the firmware file library, so checksums are verified and sections
// decompressed; a damaged input is refused with the offset and the rule.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "host/firmware_file/bytes.h"
#include "host/firmware_file/read_error.h"
#include "host/scenario/dispatcher.h"

namespace sim {

enum class DriverContainer { File, Volume };

struct FirmwareDriver {
  DispatchedDriver Dispatch;                 // name and expression
  uint64_t Offset = 0;                       // of the file, from the start of the input
  std::optional<std::string> UserInterface;  // UTF-8
  fwfile::Bytes Image;                       // the PE32 section's contents
};

struct FirmwareDrivers {
  DriverContainer From = DriverContainer::File;
  std::vector<FirmwareDriver> Drivers;  // in volume order
  std::vector<EFI_GUID> Apriori;        // the a priori file's list, if any
};

// {FC510EE7-FFDC-11D4-BD41-0080C73C8881}: the a priori file, a FREEFORM
// file whose RAW section lists file names to start first.
constexpr EFI_GUID kAprioriFileGuid = {
    0xFC510EE7, 0xFFDC, 0x11D4, {0xBD, 0x41, 0x00, 0x80, 0xC7, 0x3C, 0x88, 0x81}};

// DRIVER and COMBINED_PEIM_DRIVER files are the DXE drivers; a volume's
// other files are stepped over, as the dispatcher ignores what it does not
// start. A lone file must be a DXE driver. Every driver needs a PE32
// section, and its expression, if any, must be well-formed.
pi::Expected<FirmwareDrivers> ReadFirmwareDrivers(fwfile::ByteView Input, DriverContainer From);

}  // namespace sim
