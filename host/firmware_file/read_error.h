// What a reader of firmware files returns: pi::Expected, its error at an
// offset counted from the start of the reader's input (the volume, the file
// or the expression handed to it), its message the rule the input broke.
#pragma once

#include <cstdint>
#include <string>

#include "host/pi/expected.h"

namespace fwfile {

// "offset 0x48: <rule>"
std::string AtOffset(const pi::Error &Error);

}  // namespace fwfile
