// What the command line asked devpath to do, checked and ready to run.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace devpath_tool {

enum class Mode {
  Encode,            // TEXT to bytes, the tool's first job
  Decode,            // bytes to text
  DecodeLoadOption,  // an EFI_LOAD_OPTION record to a report
  BuildLoadOption,   // DESCRIPTION and TEXT to an EFI_LOAD_OPTION record
};

// Where the bytes of an encoding go.
enum class ByteOutput { Dump, Hex, CArray, File };

// Where the bytes to decode come from.
enum class ByteInput {
  HexArgument,  // TEXT holds them in hexadecimal
  HexStdin,     // standard input holds them in hexadecimal
  RawFile,      // -i FILE holds them as they are ("-": standard input)
};

struct Options {
  Mode Action = Mode::Encode;
  // TEXT, or HEX when decoding.
  std::string Text;
  bool TextGiven = false;
  bool Node = false;
  bool Batch = false;
  bool KeepGoing = false;
  bool Strict = false;
  bool Fields = false;
  bool Efivarfs = false;
  ByteOutput Output = ByteOutput::Dump;
  std::string OutFile;
  ByteInput Input = ByteInput::HexStdin;
  std::string InFile;
  // --load-option: the description (UTF-8), attributes and optional data.
  std::string Description;
  uint32_t Attributes = 0;
  std::vector<uint8_t> OptionalData;
};

}  // namespace devpath_tool
