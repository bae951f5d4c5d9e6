#include "tools/devpath/converter.h"

#include <iostream>
#include <span>

#include "devpath_text/devpath_text.h"
#include "host/decode/text_warnings.h"
#include "support/device_path.h"
#include "support/memory.h"
#include "tools/devpath/tool_status.h"

namespace devpath_tool {

Converter::Converter(bool Node) : Node(Node) {
  // A batch frees every block before the next line: the blocks of one line
  // serve the next.
  Firmware.Pool().ReuseFreedBlocks();
  Firmware.Activate();
}

std::optional<Bytes> Converter::Convert(const std::u16string &Text) {
  EFI_DEVICE_PATH_PROTOCOL *Result =
      Node ? ConvertTextToDeviceNode(Text.c_str()) : ConvertTextToDevicePath(Text.c_str());
  std::optional<Bytes> Copy;
  if (Result != nullptr) {
    const auto *Start = reinterpret_cast<const uint8_t *>(Result);
    // The length comes from the result itself, so it must be read, and the bytes copied, before
    // PoolFree releases the block.
    size_t Size = Node ? DevicePathNodeLength(Result) : GetDevicePathSize(Result);
    Copy = Bytes(Start, Start + Size);
    PoolFree(Result);
  }
  return Copy;
}

std::string Converter::PoolProblem() {
  sim::SimPool &Pool = Firmware.Pool();
  // Misuse is reported ahead of leaked blocks, and only its first error is named.
  if (!Pool.Errors().empty()) {
    return "pool misuse: " + Pool.Errors().front();
  }
  if (Pool.LiveBlocks() != 0) {
    return std::to_string(Pool.LiveBlocks()) + " pool block(s) of " +
           std::to_string(Pool.LiveBytes()) + " byte(s) left allocated";
  }
  return {};
}

std::vector<std::string> WarningLines(const std::u16string &Text,
                                      const std::optional<Bytes> &Result, bool Node,
                                      const std::function<std::string()> &Where) {
  std::optional<std::span<const uint8_t>> Converted;
  if (Result) {
    Converted = std::span<const uint8_t>(*Result);
  }
  std::vector<std::string> Lines;
  const std::vector<devpath::TextWarning> Warnings = devpath::TextWarnings(
      Text, Converted, Node ? devpath::TextKind::Node : devpath::TextKind::Path);
  if (Warnings.empty()) {
    return Lines;
  }
  const std::string Place = Where();
  for (const devpath::TextWarning &Warning : Warnings) {
    Lines.push_back("devpath: " + Place + "warning: " + Warning.Message + " [" +
                    devpath::WarningClassName(Warning.Class) + "]");
  }
  return Lines;
}

bool ReportWarnings(const std::vector<std::string> &Lines) {
  for (const std::string &Line : Lines) {
    std::cerr << Line << "\n";
  }
  return !Lines.empty();
}

CheckedConversion ConvertArgument(const std::u16string &Text, bool Node, bool Strict) {
  Converter Conversion(Node);
  std::optional<Bytes> Result = Conversion.Convert(Text);
  if (std::string Problem = Conversion.PoolProblem(); !Problem.empty()) {
    return {std::nullopt, Fail(kExitInternal, "internal error: " + Problem)};
  }
  const bool Warned =
      ReportWarnings(WarningLines(Text, Result, Node, [] { return std::string(); }));
  const int WarningStatus = Warned && Strict ? kExitWarning : 0;
  if (!Result) {
    Fail(kExitNullResult, std::string("the text gives no ") + (Node ? "node" : "device path"));
    return {std::nullopt, WarningStatus != 0 ? WarningStatus : kExitNullResult};
  }
  return {std::move(Result), WarningStatus};
}

}  // namespace devpath_tool
