#include "tools/devpath/load_option_command.h"

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "host/decode/load_option.h"
#include "host/text/text_codec.h"
#include "tools/devpath/byte_input.h"
#include "tools/devpath/converter.h"
#include "tools/devpath/line_text.h"
#include "tools/devpath/tool_status.h"

namespace devpath_tool {

namespace {

// The report of a load option's bytes, one line per item; Source names the
// bytes in the message of a record that does not read.
int WriteReport(std::span<const uint8_t> Data, bool Efivarfs, const std::string &Source) {
  pi::Expected<devpath::LoadOptionText> Option = devpath::DecodeLoadOption(Data, Efivarfs);
  if (!Option) {
    return Fail(kExitInput, Source + ": " + Option.Error().Message);
  }
  tool::StandardOutput Out;
  for (const std::string &Line : devpath::LoadOptionLines(*Option)) {
    Out.Write(EscapedControls(Line) + "\n");
  }
  return Finish(Out);
}

int WriteRecord(const Options &Given, const Bytes &Record) {
  switch (Given.Output) {
    case ByteOutput::File:
      if (std::string Problem = tool::WriteFile(Given.OutFile, Record); !Problem.empty()) {
        return Fail(kExitInput, Problem);
      }
      return 0;
    case ByteOutput::Hex: {
      tool::StandardOutput Out;
      Out.Write(text::BytesToHex(Record) + "\n");
      return Finish(Out);
    }
    default:
      // The record carries the efivarfs prefix exactly when Efivarfs is set, so the same flag has
      // to tell the reader to expect it.
      return WriteReport(Record, Given.Efivarfs, "the load option");
  }
}

}  // namespace

int RunDecodeLoadOption(const Options &Given) {
  InputBytes In = ReadInputBytes(Given);
  if (!In.Problem.empty()) {
    return Fail(kExitInput, In.Problem);
  }
  return WriteReport(In.Data, Given.Efivarfs, In.Source);
}

int RunBuildLoadOption(const Options &Given) {
  pi::Expected<std::u16string> Description = text::Utf8ToUtf16(Given.Description);
  if (!Description.Ok()) {
    return Fail(kExitInput, "DESCRIPTION: " + Description.Error().Message);
  }
  pi::Expected<std::u16string> Text = text::Utf8ToUtf16(Given.Text);
  if (!Text.Ok()) {
    return Fail(kExitInput, "TEXT: " + Text.Error().Message);
  }
  CheckedConversion Path = ConvertArgument(*Text, false, Given.Strict);
  if (!Path.Result) {
    return Path.Status;
  }
  devpath::LoadOption Option{Given.Attributes, *Description, *Path.Result, Given.OptionalData};
  std::optional<uint32_t> Prefix;
  if (Given.Efivarfs) {
    Prefix = devpath::kLoadOptionVariableAttributes;
  }
  pi::Expected<Bytes> Record = devpath::EncodeLoadOption(Option, Prefix);
  if (!Record) {
    return Fail(kExitInput, "the load option: " + Record.Error().Message);
  }
  int Status = WriteRecord(Given, *Record);
  return Status != 0 ? Status : Path.Status;
}

}  // namespace devpath_tool
