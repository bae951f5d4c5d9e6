// devpath: converts UEFI text device paths to binary with the driver's own
// converter, running on the simulated firmware's pool.
//
//   devpath [--node] [--hex | --c | -o FILE] TEXT
//   devpath --batch [--node]  < lines
//
// Exit status: 0 success, 1 null result, 2 usage or input error, 3 internal
// error (a conversion left pool memory behind or misused the pool).
#include <algorithm>
#include <cstdio>
#include <fstream>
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

namespace {

constexpr int kExitNullResult = 1;
constexpr int kExitUsage = 2;
constexpr int kExitInternal = 3;

constexpr const char *kUsage =
    "usage: devpath [--node] [--hex | --c | -o FILE] [--] TEXT\n"
    "       devpath --batch [--node]\n"
    "\n"
    "Converts a UEFI text device path to its binary form.\n"
    "\n"
    "  (default)   annotated dump, one line per node: offset, type, subtype,\n"
    "              length and bytes\n"
    "  --hex       one line of uppercase hexadecimal, no spaces\n"
    "  --c         a C byte array\n"
    "  -o FILE     write the raw bytes to FILE\n"
    "  --node      convert TEXT as one node instead of a whole path\n"
    "  --batch     read UTF-8 lines from stdin; write one line per input line:\n"
    "              uppercase hexadecimal, or null when there is no result\n"
    "  --help      show this text\n"
    "\n"
    "Exit status: 0 success, 1 null result, 2 usage or input error,\n"
    "3 internal error (pool memory left behind by a conversion).\n";

using Bytes = std::vector<uint8_t>;

enum class Format { kDump, kHex, kCArray, kRawFile };

struct Options {
  bool Node = false;
  bool Batch = false;
  bool Help = false;
  Format OutputFormat = Format::kDump;
  int FormatFlags = 0;
  std::string OutFile;
  std::vector<std::string> Texts;
};

struct UsageError {
  std::string Message;
};

Options ParseArguments(int Argc, char **Argv) {
  Options Parsed;
  bool OptionsEnded = false;
  for (int Index = 1; Index < Argc; Index++) {
    std::string_view Argument = Argv[Index];
    if (OptionsEnded || Argument.empty() || Argument[0] != '-') {
      Parsed.Texts.emplace_back(Argument);
    } else if (Argument == "--") {
      OptionsEnded = true;
    } else if (Argument == "--help" || Argument == "-h") {
      Parsed.Help = true;
    } else if (Argument == "--node") {
      Parsed.Node = true;
    } else if (Argument == "--batch") {
      Parsed.Batch = true;
    } else if (Argument == "--hex") {
      Parsed.OutputFormat = Format::kHex, Parsed.FormatFlags++;
    } else if (Argument == "--c") {
      Parsed.OutputFormat = Format::kCArray, Parsed.FormatFlags++;
    } else if (Argument == "-o") {
      if (Index + 1 >= Argc) {
        throw UsageError{"-o needs a file name"};
      }
      Parsed.OutputFormat = Format::kRawFile, Parsed.FormatFlags++;
      Parsed.OutFile = Argv[++Index];
    } else {
      throw UsageError{"unknown option " + std::string(Argument)};
    }
  }
  if (Parsed.Help) {
    return Parsed;
  }
  if (Parsed.FormatFlags > 1) {
    throw UsageError{"--hex, --c and -o exclude one another"};
  }
  if (Parsed.Batch && (Parsed.FormatFlags > 0 || !Parsed.Texts.empty())) {
    throw UsageError{"--batch reads its texts from stdin and writes hexadecimal only"};
  }
  if (!Parsed.Batch && Parsed.Texts.size() != 1) {
    throw UsageError{Parsed.Texts.empty() ? "no TEXT given" : "more than one TEXT given"};
  }
  return Parsed;
}

// Runs conversions on the simulated firmware and proves after each one that
// the pool is back to empty.
class Converter {
 public:
  explicit Converter(bool Node) : Node(Node) { Firmware.Activate(); }

  // Null result: nullopt. A leak or pool misuse: Leak() says so afterwards.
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
void PrintDump(const Bytes &Data) {
  size_t Offset = 0;
  while (Offset + 4 <= Data.size()) {
    size_t Length = ReadUnaligned16(&Data[Offset + 2]);
    size_t Shown = std::min(std::max<size_t>(Length, 4), Data.size() - Offset);
    char Head[80];
    std::snprintf(Head, sizeof Head, "offset 0x%04zX  type 0x%02X  subtype 0x%02X  length %-5zu",
                  Offset, Data[Offset], Data[Offset + 1], Length);
    std::cout << Head << ' ' << text::BytesToHex(std::span(Data).subspan(Offset, Shown), " ")
              << '\n';
    Offset += Shown;
  }
}

void PrintCArray(const Bytes &Data, bool Node) {
  std::cout << "const unsigned char " << (Node ? "DeviceNode" : "DevicePath") << "[" << Data.size()
            << "] = {";
  for (size_t Index = 0; Index < Data.size(); Index++) {
    std::cout << (Index % 12 == 0 ? "\n    " : " ") << "0x"
              << text::BytesToHex(std::span(Data).subspan(Index, 1)) << ",";
  }
  std::cout << "\n};\n";
}

int InternalError(const std::string &What) {
  std::cout.flush();
  std::cerr << "devpath: internal error: " << What << "\n";
  return kExitInternal;
}

int RunOne(const Options &Parsed) {
  text::Decoded<std::u16string> Text = text::Utf8ToUtf16(Parsed.Texts.front());
  if (!Text.Ok()) {
    std::cerr << "devpath: TEXT: " << text::Describe(Text.Error()) << "\n";
    return kExitUsage;
  }
  Converter Conversion(Parsed.Node);
  std::optional<Bytes> Result = Conversion.Convert(*Text);
  if (std::string Problem = Conversion.PoolProblem(); !Problem.empty()) {
    return InternalError(Problem);
  }
  if (!Result) {
    std::cerr << "devpath: the text gives no " << (Parsed.Node ? "node" : "device path") << "\n";
    return kExitNullResult;
  }
  switch (Parsed.OutputFormat) {
    case Format::kDump:
      PrintDump(*Result);
      break;
    case Format::kHex:
      std::cout << text::BytesToHex(*Result) << '\n';
      break;
    case Format::kCArray:
      PrintCArray(*Result, Parsed.Node);
      break;
    case Format::kRawFile: {
      std::ofstream Out(Parsed.OutFile, std::ios::binary | std::ios::trunc);
      Out.write(reinterpret_cast<const char *>(Result->data()),
                static_cast<std::streamsize>(Result->size()));
      Out.close();
      if (!Out) {
        std::cerr << "devpath: cannot write " << Parsed.OutFile << "\n";
        return kExitUsage;
      }
      break;
    }
  }
  std::cout.flush();
  return std::cout ? 0 : kExitUsage;
}

int RunBatch(const Options &Parsed) {
  Converter Conversion(Parsed.Node);
  std::string Line;
  for (uint64_t LineNumber = 1; std::getline(std::cin, Line); LineNumber++) {
    if (!Line.empty() && Line.back() == '\r') {
      Line.pop_back();
    }
    // A byte order mark at the start of the input is no part of the text.
    if (LineNumber == 1 && Line.starts_with("\xEF\xBB\xBF")) {
      Line.erase(0, 3);
    }
    text::Decoded<std::u16string> Text = text::Utf8ToUtf16(Line);
    if (!Text.Ok()) {
      std::cout.flush();
      std::cerr << "devpath: line " << LineNumber << ": " << text::Describe(Text.Error()) << "\n";
      return kExitUsage;
    }
    std::optional<Bytes> Result = Conversion.Convert(*Text);
    if (std::string Problem = Conversion.PoolProblem(); !Problem.empty()) {
      return InternalError("line " + std::to_string(LineNumber) + ": " + Problem);
    }
    std::cout << (Result ? text::BytesToHex(*Result) : "null") << '\n';
  }
  std::cout.flush();
  if (std::cin.bad()) {
    std::cerr << "devpath: error reading stdin\n";
    return kExitUsage;
  }
  return std::cout ? 0 : kExitUsage;
}

}  // namespace

int main(int Argc, char **Argv) {
  std::ios::sync_with_stdio(false);
  Options Parsed;
  try {
    Parsed = ParseArguments(Argc, Argv);
  } catch (const UsageError &Error) {
    std::cerr << "devpath: " << Error.Message << "\n" << kUsage;
    return kExitUsage;
  }
  if (Parsed.Help) {
    std::cout << kUsage;
    return 0;
  }
  return Parsed.Batch ? RunBatch(Parsed) : RunOne(Parsed);
}
