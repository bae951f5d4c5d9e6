// The two checksums of the firmware file system: the 8-bit sum of file
// headers and data, and the 16-bit sum of volume headers. A checksum field
// is the value that makes its sum zero.
#pragma once

#include "host/firmware_file/bytes.h"

namespace fwfile {

uint8_t Sum8(ByteView Data);

// Sum of the little-endian 16-bit words of Data (an even number of bytes).
uint16_t Sum16(ByteView Data);

constexpr uint8_t Checksum8(uint8_t Sum) {
  return static_cast<uint8_t>(0x100 - Sum);
}
constexpr uint16_t Checksum16(uint16_t Sum) {
  return static_cast<uint16_t>(0x10000 - Sum);
}

}  // namespace fwfile
