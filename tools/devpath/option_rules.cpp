#include "tools/devpath/option_rules.h"

#include <algorithm>
#include <limits>
#include <vector>

#include "host/decode/hex_input.h"
#include "host/decode/load_option.h"
#include "host/pi/value_text.h"
#include "tools/common/command_line.h"

namespace devpath_tool {

namespace {

// Which modes an option goes with.
struct ModeRule {
  const char *Spelling;
  bool Given;
  std::vector<Mode> Modes;
};

const char *ModeName(Mode Action) {
  switch (Action) {
    case Mode::Encode:
      return "encoding";
    case Mode::Decode:
      return "--decode";
    case Mode::DecodeLoadOption:
      return "--decode-load-option";
    case Mode::BuildLoadOption:
      return "--load-option";
  }
  return "";
}

// An option given in a mode it does not go with; empty when none is.
std::string ForeignOption(Mode Action, const std::vector<ModeRule> &Rules) {
  // Rules are tried in table order and only the first offender is reported. With --decode --c,
  // Decode is not in the list of --c, so the message names encoding.
  for (const ModeRule &Rule : Rules) {
    if (!Rule.Given ||
        std::find(Rule.Modes.begin(), Rule.Modes.end(), Action) != Rule.Modes.end()) {
      continue;
    }
    std::vector<std::string> Names;
    for (Mode Allowed : Rule.Modes) {
      Names.emplace_back(ModeName(Allowed));
    }
    return std::string(Rule.Spelling) + " goes with " + tool::WordList(Names);
  }
  return {};
}

// An option without a row here passes in every mode, so a new option that is tied to a mode needs
// one.
std::vector<ModeRule> ModeRules(const ParsedLine &Line) {
  const Options &Opts = Line.Opts;
  using enum Mode;
  return {
      {"--node", Opts.Node, {Encode, Decode}},
      {"--batch", Opts.Batch, {Encode, Decode}},
      {"--keep-going", Opts.KeepGoing, {Encode, Decode}},
      {"--fields", Opts.Fields, {Decode}},
      {"--c", Line.CArray, {Encode}},
      {"--hex", Line.Hex, {Encode, BuildLoadOption}},
      {"-o", Line.OutFile, {Encode, BuildLoadOption}},
      {"--strict", Opts.Strict, {Encode, BuildLoadOption}},
      {"-i", Line.InFile, {Decode, DecodeLoadOption}},
      {"--efivarfs", Opts.Efivarfs, {DecodeLoadOption, BuildLoadOption}},
      {"--attributes", Line.AttributesGiven, {BuildLoadOption}},
      {"--optional-data", Line.OptionalDataGiven, {BuildLoadOption}},
  };
}

// The combinations of the encoding options that they alone cannot rule out.
std::string EncodeConflict(const ParsedLine &Line) {
  const Options &Opts = Line.Opts;
  // The flags count as 0 or 1: --hex with -o adds up to 2 and is refused.
  if (int(Line.Hex) + int(Line.CArray) + int(Line.OutFile) > 1) {
    return "--hex, --c and -o exclude one another";
  }
  if (Opts.Batch && (Line.Hex || Line.CArray || Line.OutFile || Opts.TextGiven)) {
    return "--batch reads its texts from standard input and writes hexadecimal only";
  }
  if (Opts.KeepGoing && !Opts.Batch) {
    return "--keep-going goes with --batch";
  }
  if (!Opts.Batch && !Opts.TextGiven) {
    return "no TEXT given";
  }
  return {};
}

std::string ModeConflict(const ParsedLine &Line) {
  const Options &Opts = Line.Opts;
  switch (Opts.Action) {
    case Mode::Encode:
      return EncodeConflict(Line);
    case Mode::Decode:
      if (Opts.Batch && (Line.InFile || Opts.TextGiven)) {
        return "--decode --batch reads its hexadecimal lines from standard input";
      }
      if (Opts.KeepGoing && !Opts.Batch) {
        return "--keep-going goes with --batch";
      }
      // Both decoding modes leave the switch for the shared check of -i against HEX below it. The
      // other two return inside it, as ForeignOption has already refused -i for them.
      break;
    case Mode::DecodeLoadOption:
      break;
    case Mode::BuildLoadOption:
      if (Line.Hex && Line.OutFile) {
        return "--hex and -o exclude one another";
      }
      return Opts.TextGiven ? "" : "no TEXT given";
  }
  return Line.InFile && Opts.TextGiven ? "-i FILE and HEX exclude one another" : "";
}

}  // namespace

std::string Settle(ParsedLine &Line) {
  Options &Opts = Line.Opts;
  if (int(Line.Decode) + int(Line.DecodeLoadOption) + int(Line.LoadOption) > 1) {
    return "--decode, --decode-load-option and --load-option exclude one another";
  }
  Opts.Action = Line.Decode             ? Mode::Decode
                : Line.DecodeLoadOption ? Mode::DecodeLoadOption
                : Line.LoadOption       ? Mode::BuildLoadOption
                                        : Mode::Encode;
  if (std::string Problem = ForeignOption(Opts.Action, ModeRules(Line)); !Problem.empty()) {
    return Problem;
  }
  if (std::string Problem = ModeConflict(Line); !Problem.empty()) {
    return Problem;
  }
  Opts.Output = Line.Hex       ? ByteOutput::Hex
                : Line.CArray  ? ByteOutput::CArray
                : Line.OutFile ? ByteOutput::File
                               : ByteOutput::Dump;
  Opts.Input = Line.InFile      ? ByteInput::RawFile
               : Opts.TextGiven ? ByteInput::HexArgument
                                : ByteInput::HexStdin;
  Opts.Attributes = devpath::LOAD_OPTION_ACTIVE;
  if (Line.AttributesGiven) {
    pi::Expected<uint64_t> Attributes =
        pi::ParseNumber(Line.Attributes, std::numeric_limits<uint32_t>::max());
    if (!Attributes.Ok()) {
      return "--attributes: " + Attributes.Error().Message;
    }
    Opts.Attributes = static_cast<uint32_t>(*Attributes);
  }
  if (Line.OptionalDataGiven) {
    pi::Expected<std::vector<uint8_t>> Data = devpath::ParseHexBytes(Line.OptionalData);
    if (!Data) {
      return "--optional-data: " + Data.Error().Message;
    }
    Opts.OptionalData = *Data;
  }
  return {};
}

}  // namespace devpath_tool
