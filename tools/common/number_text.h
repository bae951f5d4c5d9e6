// Numbers on the command line: decimal, or hexadecimal after "0x". A
// leading zero is still decimal (010 is ten), never octal.
#pragma once

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

namespace tool {

struct Number {
  uint64_t Value = 0;
  std::string Problem;  // empty when Value holds the number
  bool Ok() const { return Problem.empty(); }
};

// The number, or a sentence saying why the text is none: not a number, or
// above Max.
Number ParseNumber(std::string_view Text, uint64_t Max = std::numeric_limits<uint64_t>::max());

}  // namespace tool
