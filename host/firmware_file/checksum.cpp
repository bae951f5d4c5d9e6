#include "host/firmware_file/checksum.h"

namespace fwfile {

uint8_t Sum8(ByteView Data) {
  uint8_t Sum = 0;
  for (uint8_t Byte : Data) {
    Sum = static_cast<uint8_t>(Sum + Byte);
  }
  return Sum;
}

uint16_t Sum16(ByteView Data) {
  uint16_t Sum = 0;
  for (size_t Index = 0; Index + 1 < Data.size(); Index += 2) {
    Sum = static_cast<uint16_t>(Sum + (Data[Index] | (Data[Index + 1] << 8)));
  }
  return Sum;
}

}  // namespace fwfile
