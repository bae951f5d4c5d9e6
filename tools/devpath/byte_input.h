// The bytes that devpath decodes: hexadecimal from the command line or from
// standard input (blanks and line breaks anywhere, as xxd -p writes them),
// or raw from a file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/devpath/devpath_options.h"

namespace devpath_tool {

struct InputBytes {
  std::vector<uint8_t> Data;
  // What messages call the input: HEX, standard input, or the file's name.
  std::string Source;
  // Empty when Data holds the input; else a message naming the input.
  std::string Problem;
};

InputBytes ReadInputBytes(const Options &Given);

}  // namespace devpath_tool
