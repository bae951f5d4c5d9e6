#include "host/firmware_file/read_error.h"

#include <cstdio>

namespace fwfile {

std::string HexNumber(uint64_t Value) {
  char Text[24];
  snprintf(Text, sizeof(Text), "0x%llX", static_cast<unsigned long long>(Value));
  return Text;
}

std::string AtOffset(const pi::Error &Error) {
  return "offset " + HexNumber(Error.Offset) + ": " + Error.Message;
}

}  // namespace fwfile
