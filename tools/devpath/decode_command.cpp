#include "tools/devpath/decode_command.h"

#include <span>
#include <string>
#include <vector>

#include "host/decode/device_path_decoder.h"
#include "host/decode/hex_input.h"
#include "host/decode/node_fields.h"
#include "tools/devpath/byte_input.h"
#include "tools/devpath/line_text.h"
#include "tools/devpath/tool_status.h"

namespace devpath_tool {

namespace {

using Lines = std::vector<std::string>;

pi::Expected<Lines> FieldsLines(std::span<const uint8_t> Data, bool Node) {
  std::vector<devpath::NodeFields> Nodes;
  if (Node) {
    pi::Expected<devpath::NodeFields> One = devpath::DescribeDeviceNode(Data);
    if (!One) {
      return One.Error();
    }
    Nodes.push_back(*One);
  } else {
    pi::Expected<std::vector<devpath::NodeFields>> All = devpath::DescribeDevicePath(Data);
    if (!All) {
      return All.Error();
    }
    Nodes = *All;
  }
  Lines Out;
  for (const devpath::NodeFields &Fields : Nodes) {
    Out.push_back(devpath::FieldsLine(Fields));
  }
  return Out;
}

// The output lines for one path or node: its text, or its fields view.
pi::Expected<Lines> DecodedLines(std::span<const uint8_t> Data, const Options &Given) {
  if (Given.Fields) {
    return FieldsLines(Data, Given.Node);
  }
  pi::Expected<std::string> Text =
      Given.Node ? devpath::DecodeDeviceNodeUtf8(Data) : devpath::DecodeDevicePathUtf8(Data);
  if (!Text) {
    return Text.Error();
  }
  return Lines{*Text};
}

// Characters of UTF-8 text before byte Index, plus 1.
size_t CharacterNumber(std::string_view Utf8, size_t Index) {
  size_t Number = 1;
  for (size_t At = 0; At < Index; At++) {
    // UTF-8 continuation bytes have the form 10xxxxxx and are not counted. For the bytes C3 A9 0A
    // and Index 2, C3 counts and A9 does not, so the line break is character 2.
    Number += (static_cast<unsigned char>(Utf8[At]) & 0xC0) != 0x80 ? 1 : 0;
  }
  return Number;
}

// Empty when every line can stand on a line of its own.
std::string LineBreakProblem(const Lines &Answer) {
  for (const std::string &Line : Answer) {
    // LineBreakAt gives a byte index, which is turned into a character number for the message.
    if (std::optional<size_t> At = LineBreakAt(Line)) {
      return "character " + std::to_string(CharacterNumber(Line, *At)) +
             " of the decoded text ends a line, which one output line cannot carry; "
             "decode the path alone to see its text";
    }
  }
  return {};
}

// The answer to one batch line, or the message for its "error".
pi::Expected<Lines> BatchAnswer(std::string_view Line, const Options &Given) {
  pi::Expected<std::vector<uint8_t>> Data = devpath::ParseHexBytes(Line);
  if (!Data) {
    return Data.Error();
  }
  pi::Expected<Lines> Answer = DecodedLines(*Data, Given);
  if (!Answer) {
    return Answer;
  }
  if (std::string Problem = LineBreakProblem(*Answer); !Problem.empty()) {
    return pi::Error{0, Problem};
  }
  return Answer;
}

}  // namespace

int RunDecode(const Options &Given) {
  InputBytes In = ReadInputBytes(Given);
  if (!In.Problem.empty()) {
    return Fail(kExitInput, In.Problem);
  }
  pi::Expected<Lines> Answer = DecodedLines(In.Data, Given);
  if (!Answer) {
    return Fail(kExitInput, In.Source + ": " + Answer.Error().Message);
  }
  tool::StandardOutput Out;
  for (const std::string &Line : *Answer) {
    Out.Write(Line + "\n");
  }
  return Finish(Out);
}

int RunDecodeBatch(const Options &Given) {
  tool::StandardInputLines In(kBatchLineLimit.Bytes);
  tool::StandardOutput Out;
  bool BadLine = false;
  std::string Line;
  for (uint64_t LineNumber = 1; In.Next(Line); LineNumber++) {
    pi::Expected<Lines> Answer = In.TooLong() ? BatchLineTooLong() : BatchAnswer(Line, Given);
    if (Answer) {
      for (const std::string &Text : *Answer) {
        Out.Write(Text + "\n");
      }
    } else {
      // The message follows the output of the lines before it.
      Out.Write("error\n");
      Out.Flush();
      Fail(kExitInput, "line " + std::to_string(LineNumber) + ": " + Answer.Error().Message);
      BadLine = true;
    }
    if (Given.Fields) {
      Out.Write("\n");
    }
    if (!Out.Problem().empty()) {
      break;
    }
  }
  return FinishBatch(Out, In, BadLine);
}

}  // namespace devpath_tool
