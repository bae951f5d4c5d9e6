#include "tools/devpath/byte_input.h"

#include "host/decode/hex_input.h"
#include "tools/common/file_io.h"

namespace devpath_tool {

namespace {

constexpr const char *kStandardInput = "standard input";

// Hint: what the message of text that is no hexadecimal ends with.
InputBytes FromHex(std::string_view Hex, std::string Source, std::string_view Hint = {}) {
  pi::Expected<std::vector<uint8_t>> Parsed = devpath::ParseHexBytes(Hex);
  if (!Parsed) {
    return {{}, Source, Source + ": " + Parsed.Error().Message + std::string(Hint)};
  }
  return {*Parsed, std::move(Source), {}};
}

}  // namespace

InputBytes ReadInputBytes(const Options &Given) {
  switch (Given.Input) {
    case ByteInput::HexArgument:
      return FromHex(Given.Text, "HEX");
    case ByteInput::HexStdin: {
      tool::FileBytes Read = tool::ReadFile("-", kDecodeInputLimit);
      if (!Read.Ok()) {
        return {{}, kStandardInput, Read.Problem};
      }
      return FromHex(
          std::string_view(reinterpret_cast<const char *>(Read.Bytes.data()), Read.Bytes.size()),
          kStandardInput, " (raw bytes: -i -)");
    }
    case ByteInput::RawFile:
      break;
  }
  tool::FileBytes Read = tool::ReadFile(Given.InFile, kDecodeInputLimit);
  return {std::move(Read.Bytes), Given.InFile == "-" ? kStandardInput : Given.InFile, Read.Problem};
}

pi::Error BatchLineTooLong() {
  return pi::Error{.Message = "longer than " + tool::SizeText(kBatchLineLimit.Bytes) +
                              ", the limit for " + std::string(kBatchLineLimit.What)};
}

}  // namespace devpath_tool
