// The driver's own text converter, run on the simulated firmware's pool,
// and the warnings of the tool's second look at each text it converts.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "host/firmware/sim_firmware.h"

namespace devpath_tool {

using Bytes = std::vector<uint8_t>;

// Runs conversions on the simulated firmware and proves after each one that
// the pool is back to empty.
class Converter {
 public:
  explicit Converter(bool Node);

  // Null result: nullopt. A leak or pool misuse: PoolProblem() says so.
  std::optional<Bytes> Convert(const std::u16string &Text);

  // Empty when the pool is as it was before the first conversion.
  std::string PoolProblem();

 private:
  bool Node;
  sim::SimFirmware Firmware;
};

// The warnings for Text and what the converter made of it, each as the
// line "devpath: WHERE warning: MESSAGE [CLASS]" (Where gives "" or
// "line N: ", asked only when there is a warning).
std::vector<std::string> WarningLines(const std::u16string &Text,
                                      const std::optional<Bytes> &Result, bool Node,
                                      const std::function<std::string()> &Where);

// Writes the lines to standard error; true when there was any.
bool ReportWarnings(const std::vector<std::string> &Lines);

// One text from the command line, converted, with its warnings and the
// message for a null result or a pool problem written.
struct CheckedConversion {
  // Set when the tool goes on to write it.
  std::optional<Bytes> Result;
  // Without Result, the exit status (1, 3, or 4 for a warning under
  // Strict); with it, the status once it is written (0, or 4).
  int Status = 0;
};

CheckedConversion ConvertArgument(const std::u16string &Text, bool Node, bool Strict);

}  // namespace devpath_tool
