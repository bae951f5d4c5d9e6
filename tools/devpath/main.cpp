// devpath: converts UEFI text device paths to binary with the driver's own
// converter, running on the simulated firmware's pool.
#include <algorithm>
#include <cstdio>
#include <iostream>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "devpath_text/devpath_text.h"
#include "host/firmware/sim_firmware.h"
#include "host/text/text_codec.h"
#include "support/device_path.h"
#include "support/memory.h"
#include "support/unaligned.h"
#include "tools/common/command_line.h"
#include "tools/common/file_io.h"

namespace {

constexpr int kExitNullResult = 1;
constexpr int kExitInput = tool::kExitUsage;
constexpr int kExitInternal = 3;

constexpr const char *kDescription =
    "Converts a UEFI text device path to its binary form with the converter that the\n"
    "driver itself runs. Without --hex, --c or -o it prints an annotated dump, one\n"
    "line per node: offset, type, subtype, length and bytes.";

constexpr const char *kFooter = R"(Conventions:
  An option takes its value as --opt VALUE or as --opt=VALUE; "--" ends the
  options. TEXT is UTF-8 and is converted to UTF-16 for the converter
  (characters above U+FFFF as surrogate pairs); text that is not strict UTF-8
  is refused, never mended. A FILE named "-" is standard output. Every error
  message names the file or the input line and the reason.

Exit status:
  0  success
  1  no result: the text gives no device path (or no node, with --node)
  2  usage or input error: a bad option, text that is not UTF-8 (with --batch,
     the first such line, or any with --keep-going), a file that cannot be
     read or written, a full disk
  3  internal error: a conversion left pool memory behind or misused the pool

Examples:
  The annotated dump, one line of hex, a C byte array:
  $ devpath 'PciRoot(0x0)/Pci(0x8,0x1)/Pci(0x0,0x3)'
  $ devpath --hex 'PciRoot(0x0)/Pci(0x8,0x1)'
  $ devpath --c 'Uart(115200,8,N,1)'
  The raw bytes to a file, or to a pipe:
  $ devpath -o path.bin 'HD(1,MBR,0xABCDEF,0x800,0x1000)'
  $ devpath -o - 'Pci(0x1F,0x7)' | xxd
  One node, without an end node:
  $ devpath --node 'Pci(0x1F,0x7)'
  One line out per line in, going on past lines that are not UTF-8:
  $ devpath --batch --keep-going < paths.txt
)";

using Bytes = std::vector<uint8_t>;

struct Options {
  std::string Text;
  bool TextGiven = false;
  bool Node = false;
  bool Batch = false;
  bool KeepGoing = false;
  bool Hex = false;
  bool CArray = false;
  std::string OutFile;
  bool OutFileGiven = false;
};

// Runs conversions on the simulated firmware and proves after each one that
// the pool is back to empty.
class Converter {
 public:
  explicit Converter(bool Node) : Node(Node) { Firmware.Activate(); }

  // Null result: nullopt. A leak or pool misuse: PoolProblem() says so.
  std::optional<Bytes> Convert(const std::u16string &Text) {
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

  // Empty when the pool is as it was before the first conversion.
  std::string PoolProblem() {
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

 private:
  bool Node;
  sim::SimFirmware Firmware;
};

// One line per node; the walk stays inside the converted bytes.
std::string DumpText(const Bytes &Data) {
  std::string Out;
  size_t Offset = 0;
  while (Offset + 4 <= Data.size()) {
    size_t Length = ReadUnaligned16(&Data[Offset + 2]);
    size_t Shown = std::min(std::max<size_t>(Length, 4), Data.size() - Offset);
    char Head[80];
    std::snprintf(Head, sizeof Head, "offset 0x%04zX  type 0x%02X  subtype 0x%02X  length %-5zu",
                  Offset, Data[Offset], Data[Offset + 1], Length);
    Out += std::string(Head) + ' ' + text::BytesToHex(std::span(Data).subspan(Offset, Shown), " ") +
           '\n';
    Offset += Shown;
  }
  return Out;
}

std::string CArrayText(const Bytes &Data, bool Node) {
  std::string Out = std::string("const unsigned char ") + (Node ? "DeviceNode" : "DevicePath") +
                    "[" + std::to_string(Data.size()) + "] = {";
  for (size_t Index = 0; Index < Data.size(); Index++) {
    Out += (Index % 12 == 0 ? "\n    " : " ") + std::string("0x") +
           text::BytesToHex(std::span(Data).subspan(Index, 1)) + ",";
  }
  return Out + "\n};\n";
}

int Fail(int Status, const std::string &Message) {
  std::cerr << "devpath: " << Message << "\n";
  return Status;
}

// Flushes standard output; 0, or 2 with the reason when a write failed.
int Finish(tool::StandardOutput &Out) {
  return Out.Flush() ? 0 : Fail(kExitInput, Out.Problem());
}

int RunOne(const Options &Given) {
  text::Decoded<std::u16string> Text = text::Utf8ToUtf16(Given.Text);
  if (!Text.Ok()) {
    return Fail(kExitInput, "TEXT: " + text::Describe(Text.Error()));
  }
  Converter Conversion(Given.Node);
  std::optional<Bytes> Result = Conversion.Convert(*Text);
  if (std::string Problem = Conversion.PoolProblem(); !Problem.empty()) {
    return Fail(kExitInternal, "internal error: " + Problem);
  }
  if (!Result) {
    return Fail(kExitNullResult,
                std::string("the text gives no ") + (Given.Node ? "node" : "device path"));
  }
  if (Given.OutFileGiven) {
    std::string Problem = tool::WriteFile(Given.OutFile, *Result);
    return Problem.empty() ? 0 : Fail(kExitInput, Problem);
  }
  tool::StandardOutput Out;
  if (Given.Hex) {
    Out.Write(text::BytesToHex(*Result) + "\n");
  } else if (Given.CArray) {
    Out.Write(CArrayText(*Result, Given.Node));
  } else {
    Out.Write(DumpText(*Result));
  }
  return Finish(Out);
}

int RunBatch(const Options &Given) {
  Converter Conversion(Given.Node);
  tool::StandardInputLines In;
  tool::StandardOutput Out;
  bool BadLine = false;
  std::string Line;
  for (uint64_t LineNumber = 1; In.Next(Line); LineNumber++) {
    if (!Line.empty() && Line.back() == '\r') {
      Line.pop_back();
    }
    // A byte order mark at the start of the input is no part of the text.
    if (LineNumber == 1 && Line.starts_with("\xEF\xBB\xBF")) {
      Line.erase(0, 3);
    }
    const std::string Where = "line " + std::to_string(LineNumber) + ": ";
    text::Decoded<std::u16string> Text = text::Utf8ToUtf16(Line);
    if (!Text.Ok()) {
      // What came before stays written, and the message follows it.
      if (!Given.KeepGoing) {
        Finish(Out);
        return Fail(kExitInput, Where + text::Describe(Text.Error()));
      }
      Out.Write("error\n");
      Out.Flush();
      Fail(kExitInput, Where + text::Describe(Text.Error()));
      BadLine = true;
    } else {
      std::optional<Bytes> Result = Conversion.Convert(*Text);
      if (std::string Problem = Conversion.PoolProblem(); !Problem.empty()) {
        Finish(Out);
        return Fail(kExitInternal, "internal error: " + Where + Problem);
      }
      Out.Write((Result ? text::BytesToHex(*Result) : "null") + "\n");
    }
    if (!Out.Problem().empty()) {
      break;
    }
  }
  if (int Status = Finish(Out); Status != 0) {
    return Status;
  }
  if (!In.Problem().empty()) {
    return Fail(kExitInput, In.Problem());
  }
  return BadLine ? kExitInput : 0;
}

// The combinations that the options alone cannot rule out; empty when fine.
std::string Conflict(const Options &Given) {
  if (int(Given.Hex) + int(Given.CArray) + int(Given.OutFileGiven) > 1) {
    return "--hex, --c and -o exclude one another";
  }
  if (Given.Batch && (Given.Hex || Given.CArray || Given.OutFileGiven || Given.TextGiven)) {
    return "--batch reads its texts from standard input and writes hexadecimal only";
  }
  if (Given.KeepGoing && !Given.Batch) {
    return "--keep-going goes with --batch";
  }
  if (!Given.Batch && !Given.TextGiven) {
    return "no TEXT given";
  }
  return {};
}

}  // namespace

int main(int Argc, char **Argv) {
  tool::CommandLine Line(
      "devpath",
      {"[--node] [--hex | --c | -o FILE] [--] TEXT", "--batch [--node] [--keep-going] < LINES"},
      kDescription, kFooter);
  Options Given;
  Line.Flag("--node", Given.Node, "convert TEXT as one node, without an end node");
  Line.Flag("--hex", Given.Hex, "print one line of uppercase hexadecimal, no spaces");
  Line.Flag("--c", Given.CArray, "print a C byte array");
  CLI::Option *Output = Line.Value("-o,--output", Given.OutFile, "FILE",
                                   "write the raw bytes to FILE (\"-\": standard output)",
                                   tool::ValueCompletion::FileName());
  Line.Flag("--batch", Given.Batch,
            "read UTF-8 lines from standard input; write one line\n"
            "per input line: uppercase hexadecimal, or null when\n"
            "the line gives no path");
  Line.Flag("--keep-going", Given.KeepGoing,
            "with --batch, go on after a line that is not UTF-8:\n"
            "report it with its number and write error in its place");
  CLI::Option *Text = Line.App().add_option("TEXT", Given.Text, "the text device path");
  if (std::optional<int> Status = Line.Parse(Argc, Argv)) {
    return *Status;
  }
  Given.TextGiven = Text->count() > 0;
  Given.OutFileGiven = Output->count() > 0;
  if (std::string Problem = Conflict(Given); !Problem.empty()) {
    return Line.UsageError(Problem);
  }
  return Given.Batch ? RunBatch(Given) : RunOne(Given);
}
