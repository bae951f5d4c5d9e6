// What names the driver as a firmware file, in one place: its file GUID,
// its user-interface name and its version.
#pragma once

#include "uefi/guid.h"

namespace fwfile {

// {23AC2ED4-0F66-456B-BB84-8D020772D73F}: the file name of QuenlarSbDxe.
// Boards refer to the driver by it (a priori lists, BEFORE/AFTER), so it
// never changes.
constexpr EFI_GUID kQuenlarSbDxeFileGuid = {
    0x23AC2ED4, 0x0F66, 0x456B, {0xBB, 0x84, 0x8D, 0x02, 0x07, 0x72, 0xD7, 0x3F}};

constexpr char16_t kQuenlarSbDxeName[] = u"QuenlarSbDxe";
constexpr char16_t kQuenlarSbDxeVersion[] = u"1.0";
constexpr uint16_t kQuenlarSbDxeBuildNumber = 1;

}  // namespace fwfile
