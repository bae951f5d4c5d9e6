// The bytes that devpath decodes: hexadecimal from the command line or from
// standard input (blanks and line breaks anywhere, as xxd -p writes them),
// or raw from a file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/pi/expected.h"
#include "tools/common/file_io.h"
#include "tools/devpath/devpath_options.h"

namespace devpath_tool {

// The most that devpath reads (listed in --help): the bytes or hexadecimal
// text to decode, and one line of a batch.
inline constexpr tool::InputLimit kDecodeInputLimit{"an input to decode", 4u << 20};
inline constexpr tool::InputLimit kBatchLineLimit{"a line of --batch", 1u << 20};

struct InputBytes {
  std::vector<uint8_t> Data;
  // What messages call the input: HEX, standard input, or the file's name.
  std::string Source;
  // Empty when Data holds the input; else a message naming the input.
  std::string Problem;
};

InputBytes ReadInputBytes(const Options &Given);

// The error of a batch line longer than kBatchLineLimit.
pi::Error BatchLineTooLong();

}  // namespace devpath_tool
