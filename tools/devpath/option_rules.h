// The rules by which devpath's options go together: the modes each option
// goes with, the combinations that exclude one another, and the values that
// the options carry, checked before anything runs.
#pragma once

#include <string>

#include "tools/devpath/devpath_options.h"

namespace devpath_tool {

// The command line as parsed, before Settle makes Options of it.
struct ParsedLine {
  Options Opts;
  bool Decode = false;
  bool DecodeLoadOption = false;
  bool LoadOption = false;
  bool Hex = false;
  bool CArray = false;
  bool OutFile = false;
  bool InFile = false;
  std::string Attributes;
  bool AttributesGiven = false;
  std::string OptionalData;
  bool OptionalDataGiven = false;
};

// Fills in Line.Opts: the mode, its input and output, the load option's
// values. Empty when the command line holds together, else the usage error.
std::string Settle(ParsedLine &Line);

}  // namespace devpath_tool
