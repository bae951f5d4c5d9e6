#include "tools/devpath/encode_command.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "host/decode/device_path_decoder.h"
#include "host/pi/value_text.h"
#include "host/text/text_codec.h"
#include "support/unaligned.h"
#include "tools/devpath/byte_input.h"
#include "tools/devpath/converter.h"
#include "tools/devpath/line_text.h"
#include "tools/devpath/tool_status.h"

namespace devpath_tool {

namespace {

// The decoded text of each node, by its offset in the bytes; empty when the
// bytes do not decode, which the dump then shows without texts.
std::vector<devpath::DecodedNode> NodeTexts(const Bytes &Data, bool Node) {
  if (Node) {
    pi::Expected<std::string> Text = devpath::DecodeDeviceNodeUtf8(Data);
    if (!Text) {
      return {};
    }
    return {{0, Data.size(), devpath::NodeRole::Node, *Text}};
  }
  pi::Expected<std::vector<devpath::DecodedNode>> Nodes = devpath::DecodeDevicePathNodes(Data);
  return Nodes ? *Nodes : std::vector<devpath::DecodedNode>{};
}

// One line per node with the node's text beside its bytes; the walk stays
// inside the converted bytes.
std::string DumpText(const Bytes &Data, bool Node) {
  std::vector<devpath::DecodedNode> Texts = NodeTexts(Data, Node);
  auto Text = Texts.cbegin();
  std::string Out;
  size_t Offset = 0;
  while (Offset + 4 <= Data.size()) {
    size_t Length = ReadUnaligned16(&Data[Offset + 2]);
    size_t Shown = std::min(std::max<size_t>(Length, 4), Data.size() - Offset);
    char Head[80];
    std::snprintf(Head, sizeof Head, "offset %s  type %s  subtype %s  length %-5zu",
                  pi::HexField(Offset, 2).c_str(), pi::HexField(Data[Offset]).c_str(),
                  pi::HexField(Data[Offset + 1]).c_str(), Length);
    Out += std::string(Head) + ' ' + text::BytesToHex(std::span(Data).subspan(Offset, Shown), " ");
    if (Text != Texts.cend() && Text->Offset == Offset) {
      Out += Text->Text.empty() ? "" : "  " + EscapedControls(Text->Text);
      ++Text;
    }
    Out += '\n';
    Offset += Shown;
  }
  return Out;
}

std::string CArrayText(const Bytes &Data, bool Node) {
  std::string Out = std::string("const unsigned char ") + (Node ? "DeviceNode" : "DevicePath") +
                    "[" + std::to_string(Data.size()) + "] = {";
  for (size_t Index = 0; Index < Data.size(); Index++) {
    Out += (Index % 12 == 0 ? "\n    " : " ") + pi::HexField(Data[Index]) + ",";
  }
  return Out + "\n};\n";
}

int WriteBytes(const Options &Given, const Bytes &Result) {
  if (Given.Output == ByteOutput::File) {
    std::string Problem = tool::WriteFile(Given.OutFile, Result);
    return Problem.empty() ? 0 : Fail(kExitInput, Problem);
  }
  tool::StandardOutput Out;
  switch (Given.Output) {
    case ByteOutput::Hex:
      Out.Write(text::BytesToHex(Result) + "\n");
      break;
    case ByteOutput::CArray:
      Out.Write(CArrayText(Result, Given.Node));
      break;
    default:
      Out.Write(DumpText(Result, Given.Node));
      break;
  }
  return Finish(Out);
}

}  // namespace

int RunEncode(const Options &Given) {
  pi::Expected<std::u16string> Text = text::Utf8ToUtf16(Given.Text);
  if (!Text.Ok()) {
    return Fail(kExitInput, "TEXT: " + Text.Error().Message);
  }
  CheckedConversion Converted = ConvertArgument(*Text, Given.Node, Given.Strict);
  if (!Converted.Result) {
    return Converted.Status;
  }
  int Status = WriteBytes(Given, *Converted.Result);
  return Status != 0 ? Status : Converted.Status;
}

int RunEncodeBatch(const Options &Given) {
  Converter Conversion(Given.Node);
  tool::StandardInputLines In(kBatchLineLimit.Bytes);
  tool::StandardOutput Out;
  bool BadLine = false;
  bool Warned = false;
  std::string Line;
  for (uint64_t LineNumber = 1; In.Next(Line); LineNumber++) {
    if (!Line.empty() && Line.back() == '\r') {
      Line.pop_back();
    }
    // A byte order mark at the start of the input is no part of the text.
    if (LineNumber == 1 && Line.starts_with("\xEF\xBB\xBF")) {
      Line.erase(0, 3);
    }
    // Only a message names the line: most lines need no such text.
    auto Where = [LineNumber] { return "line " + std::to_string(LineNumber) + ": "; };
    pi::Expected<std::u16string> Text = In.TooLong() ? BatchLineTooLong() : text::Utf8ToUtf16(Line);
    if (!Text.Ok()) {
      // What came before stays written, and the message follows it.
      if (!Given.KeepGoing) {
        Finish(Out);
        return Fail(kExitInput, Where() + Text.Error().Message);
      }
      Out.Write("error\n");
      Out.Flush();
      Fail(kExitInput, Where() + Text.Error().Message);
      BadLine = true;
    } else {
      std::optional<Bytes> Result = Conversion.Convert(*Text);
      if (std::string Problem = Conversion.PoolProblem(); !Problem.empty()) {
        Finish(Out);
        return Fail(kExitInternal, "internal error: " + Where() + Problem);
      }
      std::vector<std::string> Warnings = WarningLines(*Text, Result, Given.Node, Where);
      if (!Warnings.empty()) {
        // The warnings of a line follow the output of the lines before it.
        Out.Flush();
        Warned = ReportWarnings(Warnings);
      }
      Out.Write(Result ? text::BytesToHex(*Result) : "null");
      Out.Write("\n");
    }
    if (!Out.Problem().empty()) {
      break;
    }
  }
  if (int Status = FinishBatch(Out, In, BadLine); Status != 0) {
    return Status;
  }
  return Warned && Given.Strict ? kExitWarning : 0;
}

}  // namespace devpath_tool
