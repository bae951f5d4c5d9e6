// devpath: converts UEFI text device paths to binary with the driver's own
// converter, running on the simulated firmware's pool, decodes binary paths
// back to text, and reads and builds boot load options.
#include <optional>
#include <string>
#include <vector>

#include "tools/common/command_line.h"
#include "tools/common/file_io.h"
#include "tools/common/uncaught.h"
#include "tools/devpath/byte_input.h"
#include "tools/devpath/decode_command.h"
#include "tools/devpath/devpath_options.h"
#include "tools/devpath/encode_command.h"
#include "tools/devpath/load_option_command.h"
#include "tools/devpath/option_rules.h"
#include "tools/devpath/tool_status.h"

namespace {

using devpath_tool::Mode;
using devpath_tool::Options;
using devpath_tool::ParsedLine;

// The adjacent literals join into one string, so each line but the last has to carry its own
// newline.
constexpr const char *kDescription =
    "Converts a UEFI text device path to its binary form with the converter that the\n"
    "driver itself runs, and decodes binary device paths to text that converts back\n"
    "to the same bytes. Reads and builds boot load options (the EFI_LOAD_OPTION\n"
    "records of Boot#### and Driver#### variables). Without --hex, --c or -o,\n"
    "encoding prints an annotated dump, one line per node: offset, type, subtype,\n"
    "length, bytes and the node's text.";

// In a raw string the backslashes of \xNN and \EFI\BOOT stand as typed, with no doubling. The text
// ends at the first closing parenthesis followed directly by a double quote, so that pair must not
// appear inside it. No code ties the exit statuses and option rules listed here to the behaviour;
// a change there needs a change here.
constexpr const char *kFooter = R"(Conventions:
  An option takes its value as --opt VALUE or as --opt=VALUE; "--" ends the
  options. TEXT is UTF-8 and is converted to UTF-16 for the converter
  (characters above U+FFFF as surrogate pairs); text that is not strict UTF-8
  is refused, never mended. HEX is pairs of hexadecimal digits in either
  case, with blanks and line breaks anywhere (as xxd -p writes them); when
  decoding without HEX or -i, standard input holds it. A FILE named "-" is
  standard input (-i) or standard output (-o). Every error message names the
  file or the input line and the reason; a path that is not well formed is
  named with the byte offset where it goes wrong.

Decoding:
  The text goes to standard output with a newline, every character of the
  node's text fields kept. --decode --batch answers each input line with one
  line (with --fields, its node lines and an empty line), and with error for
  a line that is no well-formed path or whose text holds a line break, which
  one line cannot carry; it reads every line. The annotated dump and the load
  option report show control characters as \xNN.

Warnings:
  When encoding (and with --load-option), devpath takes a second look at the
  text and at what the converter made of it, and writes a warning to
  standard error where the text probably does not say what was meant.
  Standard output and the exit status stay as they are; with --strict any
  warning makes the exit status 4. Each warning ends in its class:

  [file-path-call]  a file path node whose text looks like a call: a keyword
                    in another letter case, a Name(...) that is no keyword
  [dropped-text]    text that is dropped after unbalanced parentheses, or
                    not read
  [no-node]         a node text that gave no node
  [separator]       "/" or "," outside parentheses in a --node text
  [number]          a number that overflowed or did not parse
  [datum]           a GUID, address or hexadecimal datum that did not parse
                    and left zeros

Exit status:
  0  success
  1  no result: the text gives no device path (or no node, with --node)
  2  usage or input error: a bad option, text that is not UTF-8 (with --batch,
     the first such line, or any with --keep-going), bytes that are no
     well-formed device path, node or load option (with --decode --batch:
     any line answered error), a file that cannot be read or written, a full
     disk
  3  internal error: a conversion left pool memory behind or misused the pool
  4  --strict only: a warning (unless status 2 or 3 applies)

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
  A warning, and --strict failing on it:
  $ devpath --strict --hex 'pciroot(0x0)'
  Binary to text, from hexadecimal, a raw file, or xxd -p output:
  $ devpath --decode '02010C00D041030A00000000 010106000108 7FFF0400'
  $ devpath --decode -i path.bin
  $ xxd -p path.bin | devpath --decode
  One line per node with its offset, kind and fields:
  $ devpath --decode --fields -i path.bin
  One text line out per hexadecimal line in:
  $ devpath --batch < paths.txt | devpath --decode --batch
  A Boot#### variable as efivarfs gives it, or pasted from xxd -p:
  $ devpath --decode-load-option --efivarfs -i /sys/firmware/efi/efivars/Boot0001-8be4df61-*
  $ xxd -p Boot0001.bin | devpath --decode-load-option --efivarfs
  A load option as an efivarfs file, and one with optional data as a report:
  $ devpath --load-option Disk --efivarfs -o Boot0001.bin 'HD(1,MBR,0xABCDEF,0x800,0x1000)/\EFI\BOOT\BOOTX64.EFI'
  $ devpath --load-option Linux --optional-data 710075006900650074000000 '\vmlinuz.efi'
)";

// The two literals form one usage line, and the space at the end of the first keeps them apart.
// The options named are those that ModeRules in option_rules.cpp allows for BuildLoadOption, so
// the two have to change together.
constexpr const char *kLoadOptionUsage =
    "--load-option DESCRIPTION [--attributes N] [--optional-data HEX] [--efivarfs] [--strict] "
    "[--hex | -o FILE] [--] TEXT";

// Picks the command for options that Settle has accepted. Batch is looked at only for encoding and
// decoding, because Settle refuses --batch with either load option mode.
int Run(const Options &Opts) {
  switch (Opts.Action) {
    case Mode::Encode:
      return Opts.Batch ? devpath_tool::RunEncodeBatch(Opts) : devpath_tool::RunEncode(Opts);
    case Mode::Decode:
      return Opts.Batch ? devpath_tool::RunDecodeBatch(Opts) : devpath_tool::RunDecode(Opts);
    case Mode::DecodeLoadOption:
      return devpath_tool::RunDecodeLoadOption(Opts);
    case Mode::BuildLoadOption:
      return devpath_tool::RunBuildLoadOption(Opts);
  }
  // Each enumerator returns from the switch, so this is reached only by a value outside the
  // enumeration. Having no default there lets compilers warn when a new mode is left out.
  return devpath_tool::kExitInternal;
}

int RunDevpath(int Argc, char **Argv) {
  tool::CommandLine Line(
      "devpath",
      {"[--node] [--strict] [--hex | --c | -o FILE] [--] TEXT",
       "--batch [--node] [--keep-going] [--strict] < LINES",
       "--decode [--node] [--fields] [HEX | -i FILE]",
       "--decode --batch [--node] [--fields] < HEX-LINES",
       "--decode-load-option [--efivarfs] [HEX | -i FILE]", kLoadOptionUsage},
      kDescription,
      tool::WithLimits(kFooter, {devpath_tool::kDecodeInputLimit, devpath_tool::kBatchLineLimit}));
  ParsedLine Parsed;
  Options &Opts = Parsed.Opts;
  Line.Flag("--node", Opts.Node,
            "convert TEXT as one node, without an end node; with\n"
            "--decode, HEX is one node");
  Line.Flag("--hex", Parsed.Hex, "print one line of uppercase hexadecimal, no spaces");
  Line.Flag("--c", Parsed.CArray, "print a C byte array");
  CLI::Option *Output = Line.Value("-o,--output", Opts.OutFile, "FILE",
                                   "write the raw bytes to FILE (\"-\": standard output)",
                                   tool::ValueCompletion::FileName());
  Line.Flag("--batch", Opts.Batch,
            "read UTF-8 lines from standard input; write one line\n"
            "per input line: uppercase hexadecimal, or null when\n"
            "the line gives no path (with --decode: hexadecimal\n"
            "lines in, text lines out)");
  Line.Flag("--keep-going", Opts.KeepGoing,
            "with --batch, go on after a line that is not UTF-8:\n"
            "report it with its number and write error in its place\n"
            "(--decode --batch always goes on)");
  Line.Flag("--strict", Opts.Strict, "exit with status 4 after any warning about TEXT");
  Line.Flag("--decode", Parsed.Decode,
            "decode a binary device path to its text: HEX, -i FILE,\n"
            "or hexadecimal on standard input");
  Line.Flag("--fields", Opts.Fields,
            "with --decode, print one line per node: its offset,\n"
            "kind and named fields");
  CLI::Option *Input = Line.Value("-i,--input", Opts.InFile, "FILE",
                                  "decode the raw bytes of FILE (\"-\": standard input)",
                                  tool::ValueCompletion::FileName());
  Line.Flag("--decode-load-option", Parsed.DecodeLoadOption,
            "print the attributes, description, device paths and\n"
            "optional data of an EFI_LOAD_OPTION record: HEX,\n"
            "-i FILE, or hexadecimal on standard input");
  Line.Flag("--efivarfs", Opts.Efivarfs,
            "the load option follows efivarfs's 4-byte variable\n"
            "attributes (with --load-option: 0x7, NON_VOLATILE,\n"
            "BOOTSERVICE_ACCESS and RUNTIME_ACCESS)");
  CLI::Option *LoadOption = Line.Value("--load-option", Opts.Description, "DESCRIPTION",
                                       "build an EFI_LOAD_OPTION record of DESCRIPTION and\n"
                                       "the device path of TEXT; print its report (or --hex,\n"
                                       "-o)");
  CLI::Option *Attributes = Line.Value("--attributes", Parsed.Attributes, "N",
                                       "with --load-option, the load option attributes\n"
                                       "(default 0x1, ACTIVE)");
  CLI::Option *OptionalData = Line.Value("--optional-data", Parsed.OptionalData, "HEX",
                                         "with --load-option, the optional data after the\n"
                                         "device paths");
  CLI::Option *Text = Line.App().add_option("TEXT", Opts.Text,
                                            "the text device path (HEX: the bytes, when decoding)");
  if (std::optional<int> Status = Line.Parse(Argc, Argv)) {
    return *Status;
  }
  Opts.TextGiven = Text->count() > 0;
  Parsed.OutFile = Output->count() > 0;
  Parsed.InFile = Input->count() > 0;
  Parsed.LoadOption = LoadOption->count() > 0;
  Parsed.AttributesGiven = Attributes->count() > 0;
  Parsed.OptionalDataGiven = OptionalData->count() > 0;
  if (std::string Problem = Settle(Parsed); !Problem.empty()) {
    return Line.UsageError(Problem);
  }
  return Run(Opts);
}

}  // namespace

// The one error path: a failure that no mode turned into its own message
// (out of memory) still ends with one line, as an internal error.
int main(int Argc, char **Argv) {
  try {
    return RunDevpath(Argc, Argv);
  } catch (...) {
    return tool::ReportUncaught("devpath", devpath_tool::kExitInternal);
  }
}
