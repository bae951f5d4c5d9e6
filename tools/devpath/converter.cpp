#include "tools/devpath/converter.h"

#include "devpath_text/devpath_text.h"
#include "support/device_path.h"
#include "support/memory.h"

namespace devpath_tool {

std::optional<Bytes> Converter::Convert(const std::u16string &Text) {
  EFI_DEVICE_PATH_PROTOCOL *Result =
      Node ? ConvertTextToDeviceNode(Text.c_str()) : ConvertTextToDevicePath(Text.c_str());
  std::optional<Bytes> Copy;
  if (Result != nullptr) {
    const auto *Start = reinterpret_cast<const uint8_t *>(Result);
    size_t Size = Node ? DevicePathNodeLength(Result) : GetDevicePathSize(Result);
    Copy = Bytes(Start, Start + Size);
    PoolFree(Result);
  }
  return Copy;
}

std::string Converter::PoolProblem() {
  sim::SimPool &Pool = Firmware.Pool();
  if (!Pool.Errors().empty()) {
    return "pool misuse: " + Pool.Errors().front();
  }
  if (Pool.LiveBlocks() != 0) {
    return std::to_string(Pool.LiveBlocks()) + " pool block(s) of " +
           std::to_string(Pool.LiveBytes()) + " byte(s) left allocated";
  }
  return {};
}

}  // namespace devpath_tool
