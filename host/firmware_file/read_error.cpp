#include "host/firmware_file/read_error.h"

#include "host/pi/value_text.h"

namespace fwfile {

std::string ReadError::Message() const {
  return "offset " + pi::HexNumber(Offset) + ": " + Rule;
}

}  // namespace fwfile
