// fwpack: wraps the driver image into its firmware file and a firmware
// volume, compiles dependency expressions, and shows what a volume, a file
// or an expression holds.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "host/firmware_file/depex_compiler.h"
#include "host/firmware_file/depex_decompiler.h"
#include "host/firmware_file/driver_file.h"
#include "host/firmware_file/file_type.h"
#include "host/firmware_file/firmware_volume.h"
#include "host/firmware_file/firmware_volume_writer.h"
#include "host/firmware_file/quenlar_driver_file.h"
#include "host/firmware_file/section_header.h"
#include "host/pi/value_text.h"
#include "host/text/text_codec.h"

namespace {

using fwfile::Bytes;

constexpr int kExitInputError = 1;
constexpr int kExitUsage = 2;

// An input that cannot be used: its message goes to stderr, exit status 1.
struct InputError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

std::string ReadText(const std::string &Path) {
  std::ifstream In(Path, std::ios::binary);
  if (!In) {
    throw InputError(Path + ": cannot be read");
  }
  std::ostringstream Text;
  Text << In.rdbuf();
  return Text.str();
}

Bytes ReadBytes(const std::string &Path) {
  std::string Text = ReadText(Path);
  return Bytes(Text.begin(), Text.end());
}

void WriteBytes(const std::string &Path, const Bytes &Data) {
  std::ofstream Out(Path, std::ios::binary | std::ios::trunc);
  Out.write(reinterpret_cast<const char *>(Data.data()), static_cast<std::streamsize>(Data.size()));
  if (!Out) {
    throw InputError(Path + ": cannot be written");
  }
}

Bytes CompileSource(const std::string &Path) {
  std::string Source = ReadText(Path);
  fwfile::Expected<Bytes> Compiled = fwfile::CompileDepex(Source);
  if (!Compiled.Ok()) {
    throw InputError(fwfile::SourceMessage(Source, Path, Compiled.Error()));
  }
  return Compiled.Get();
}

template <typename Value>
Value Checked(fwfile::Expected<Value> Read, const std::string &Path) {
  if (!Read.Ok()) {
    throw InputError(Path + ": " + Read.Error().Message());
  }
  return std::move(Read).Take();
}

std::string Quoted(const fwfile::Section &Text) {
  return "\"" + text::Utf16ToUtf8Lossy(fwfile::SectionText(Text)) + "\"";
}

std::string DepexSummary(const fwfile::Section &Depex, bool Listing) {
  fwfile::Expected<fwfile::DepexProgram> Program = fwfile::DecodeDepex(Depex.Data);
  if (!Program.Ok()) {
    return "malformed, " + Program.Error().Message() + " of the expression";
  }
  std::string Summary = fwfile::DepexText(Program.Get());
  if (Listing) {
    Summary += "\n" + fwfile::DepexListing(Program.Get());
    Summary.pop_back();
  }
  return Summary;
}

std::string SectionSummary(const fwfile::Section &Section, bool Listing) {
  switch (static_cast<fwfile::SectionType>(Section.Type)) {
    case fwfile::SectionType::DxeDepex:
      return ": " + DepexSummary(Section, Listing);
    case fwfile::SectionType::UserInterface:
      return ": " + Quoted(Section);
    case fwfile::SectionType::Version:
      return ": build " + std::to_string(fwfile::VersionBuildNumber(Section)) + ", " +
             Quoted(Section);
    case fwfile::SectionType::GuidDefined:
      return ": " + pi::GuidText(Section.DefinitionGuid) + (Section.Opened ? "" : ", not opened");
    default:
      return "";
  }
}

// Sections of a decompressed stream count their offsets within it.
bool Decompressed(const fwfile::Section &Section) {
  return Section.Opened && Section.Type == static_cast<uint8_t>(fwfile::SectionType::GuidDefined) &&
         (Section.GuidAttributes & fwfile::EFI_GUIDED_SECTION_PROCESSING_REQUIRED) != 0;
}

// Listing lines are indented under their section, like its children.
void ShowSections(const std::vector<fwfile::Section> &Sections, const std::string &Indent,
                  const char *Where, bool Listing) {
  for (const fwfile::Section &Section : Sections) {
    std::string Summary = SectionSummary(Section, Listing);
    for (size_t Line = Summary.find('\n'); Line != std::string::npos;
         Line = Summary.find('\n', Line + 1)) {
      Summary.insert(Line + 1, Indent + "    ");
    }
    std::printf("%ssection %s at %s%s, %s bytes%s\n", Indent.c_str(),
                fwfile::SectionTypeName(Section.Type).c_str(),
                pi::HexNumber(Section.Offset).c_str(), Where, pi::HexNumber(Section.Size).c_str(),
                Summary.c_str());
    ShowSections(Section.Children, Indent + "  ",
                 Decompressed(Section) ? " of the decompressed data" : Where, Listing);
  }
}

void ShowFile(const fwfile::FirmwareFile &File, bool Listing) {
  std::printf("file %s at %s: %s, %s bytes\n", pi::GuidText(File.Name).c_str(),
              pi::HexNumber(File.Offset).c_str(), fwfile::FileTypeName(File.Type).c_str(),
              pi::HexNumber(File.Size).c_str());
  ShowSections(File.Sections, "  ", "", Listing);
}

void ShowVolume(const fwfile::FirmwareVolume &Volume, bool Listing) {
  std::printf("volume: %s bytes, file system %s, erase polarity %d, attributes %s\n",
              pi::HexNumber(Volume.Length).c_str(), pi::GuidText(Volume.FileSystem).c_str(),
              Volume.ErasePolarity() ? 1 : 0, pi::HexNumber(Volume.Attributes).c_str());
  for (const fwfile::EFI_FV_BLOCK_MAP_ENTRY &Entry : Volume.BlockMap) {
    std::printf("blocks: %u of %s bytes\n", Entry.NumBlocks, pi::HexNumber(Entry.Length).c_str());
  }
  for (const fwfile::FirmwareFile &File : Volume.Files) {
    ShowFile(File, Listing);
  }
  std::printf("free space at %s, %s bytes\n", pi::HexNumber(Volume.FreeSpaceOffset).c_str(),
              pi::HexNumber(Volume.Length - Volume.FreeSpaceOffset).c_str());
}

bool LooksLikeVolume(const Bytes &Data) {
  constexpr size_t kSignatureOffset = 0x28;
  return Data.size() >= kSignatureOffset + 4 &&
         std::string(Data.begin() + kSignatureOffset, Data.begin() + kSignatureOffset + 4) ==
             "_FVH";
}

struct Options {
  std::string Image;
  std::string Depex;
  std::string Output;
  bool Compress = false;
  std::vector<std::string> Inputs;
  int ErasePolarity = 1;
  uint32_t BlockSize = 0x1000;
  uint64_t Length = 0;
  std::string Shown;
  bool ShownIsDepex = false;
  bool Listing = false;
};

void RunFfs(const Options &Given) {
  fwfile::DriverFileContents Contents;
  Contents.Name = fwfile::kQuenlarSbDxeFileGuid;
  Contents.Depex = CompileSource(Given.Depex);
  Contents.Image = ReadBytes(Given.Image);
  Contents.UserInterfaceName = fwfile::kQuenlarSbDxeName;
  Contents.Version = fwfile::kQuenlarSbDxeVersion;
  Contents.BuildNumber = fwfile::kQuenlarSbDxeBuildNumber;
  Contents.Compress = Given.Compress;
  WriteBytes(Given.Output, fwfile::BuildDriverFile(Contents));
}

void RunFv(const Options &Given) {
  std::vector<Bytes> Files;
  for (const std::string &Path : Given.Inputs) {
    Files.push_back(ReadBytes(Path));
    Checked(fwfile::ReadFirmwareFile(Files.back()), Path);
  }
  fwfile::VolumeLayout Layout;
  Layout.ErasePolarity = Given.ErasePolarity != 0;
  Layout.BlockSize = Given.BlockSize;
  Layout.Length = Given.Length;
  try {
    WriteBytes(Given.Output, fwfile::BuildFirmwareVolume(Files, Layout));
  } catch (const std::invalid_argument &Error) {
    throw InputError(Error.what());
  }
}

void RunDepex(const Options &Given) {
  WriteBytes(Given.Output, CompileSource(Given.Depex));
}

void RunShow(const Options &Given) {
  Bytes Data = ReadBytes(Given.Shown);
  if (Given.ShownIsDepex) {
    fwfile::DepexProgram Program = Checked(fwfile::DecodeDepex(Data), Given.Shown);
    std::printf("%s\n", fwfile::DepexText(Program).c_str());
    if (Given.Listing) {
      std::printf("%s", fwfile::DepexListing(Program).c_str());
    }
  } else if (LooksLikeVolume(Data)) {
    ShowVolume(Checked(fwfile::ReadFirmwareVolume(Data), Given.Shown), Given.Listing);
  } else {
    ShowFile(Checked(fwfile::ReadFirmwareFile(Data), Given.Shown), Given.Listing);
  }
}

}  // namespace

int main(int argc, char **argv) {
  CLI::App App{
      "Builds the driver's firmware file and volume, compiles dependency expressions "
      "and shows what a volume, file or expression holds."};
  App.require_subcommand(1);
  Options Given;

  CLI::App *Ffs = App.add_subcommand("ffs", "build the driver's firmware file from its image");
  Ffs->add_option("--image", Given.Image, "the PE32+ driver image")->required();
  Ffs->add_option("--depex", Given.Depex, "the dependency expression source")->required();
  Ffs->add_flag("--compress", Given.Compress,
                "put the image and its name into an LZMA-compressed section");
  Ffs->add_option("-o,--output", Given.Output, "the firmware file to write")->required();

  CLI::App *Fv = App.add_subcommand("fv", "build a firmware volume holding firmware files");
  Fv->add_option("files", Given.Inputs, "firmware files, in volume order")->required();
  Fv->add_option("--erase-polarity", Given.ErasePolarity, "1: erased flash reads 0xFF; 0: 0x00")
      ->check(CLI::Range(0, 1));
  Fv->add_option("--block-size", Given.BlockSize, "bytes per block (default 0x1000)");
  Fv->add_option("--size", Given.Length, "volume size in bytes (default: the fewest blocks)");
  Fv->add_option("-o,--output", Given.Output, "the volume to write")->required();

  CLI::App *Depex = App.add_subcommand("depex", "compile a dependency expression");
  Depex->add_option("source", Given.Depex, "the expression source")->required();
  Depex->add_option("-o,--output", Given.Output, "the binary expression to write")->required();

  CLI::App *Show = App.add_subcommand("show",
                                      "describe a volume, a firmware file or (--depex) "
                                      "a binary dependency expression");
  Show->add_option("input", Given.Shown, "the file to describe")->required();
  Show->add_flag("--depex", Given.ShownIsDepex, "the input is a binary dependency expression");
  Show->add_flag("--listing", Given.Listing, "also list each expression opcode by opcode");

  try {
    App.parse(argc, argv);
  } catch (const CLI::ParseError &Error) {
    int Status = App.exit(Error);
    return Status == 0 ? 0 : kExitUsage;
  }
  try {
    if (Ffs->parsed()) {
      RunFfs(Given);
    } else if (Fv->parsed()) {
      RunFv(Given);
    } else if (Depex->parsed()) {
      RunDepex(Given);
    } else {
      RunShow(Given);
    }
  } catch (const InputError &Error) {
    std::fprintf(stderr, "fwpack: %s\n", Error.what());
    return kExitInputError;
  }
  return 0;
}
