#include "host/firmware_file/read_error.h"

#include "host/pi/value_text.h"

namespace fwfile {

std::string AtOffset(const pi::Error &Error) {
  return "offset " + pi::HexNumber(Error.Offset) + ": " + Error.Message;
}

}  // namespace fwfile
