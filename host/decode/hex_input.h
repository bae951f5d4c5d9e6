// Bytes given as hexadecimal text, as people paste them: pairs of digits in
// either case, with blanks and line breaks anywhere (the output of xxd -p,
// of a hex dump with spaces, or of devpath --hex). Unlike the text codec's
// HexToBytes, a blank may stand between the two digits of a byte: both are
// pi::ParseHexBytes.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "host/pi/expected.h"

namespace devpath {

// A character that is neither a digit nor blank, or an odd number of digits,
// gives an error whose offset is the character's index in the text.
pi::Expected<std::vector<uint8_t>> ParseHexBytes(std::string_view Text);

}  // namespace devpath
