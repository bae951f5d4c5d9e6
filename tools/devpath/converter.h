// The driver's own text converter, run on the simulated firmware's pool.
#pragma once

#include <cstdint>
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
  explicit Converter(bool Node) : Node(Node) { Firmware.Activate(); }

  // Null result: nullopt. A leak or pool misuse: PoolProblem() says so.
  std::optional<Bytes> Convert(const std::u16string &Text);

  // Empty when the pool is as it was before the first conversion.
  std::string PoolProblem();

 private:
  bool Node;
  sim::SimFirmware Firmware;
};

}  // namespace devpath_tool
