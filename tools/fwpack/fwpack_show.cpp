#include "tools/fwpack/fwpack_show.h"

#include <cstdio>
#include <string>
#include <vector>

#include "host/firmware_file/depex_decompiler.h"
#include "host/firmware_file/depex_program.h"
#include "host/firmware_file/file_type.h"
#include "host/firmware_file/firmware_volume.h"
#include "host/firmware_file/section_header.h"
#include "host/firmware_file/section_type.h"
#include "host/pi/value_text.h"
#include "host/text/text_codec.h"
#include "tools/fwpack/fwpack_io.h"

namespace fwpack {

namespace {

std::string Quoted(const fwfile::Section &Text) {
  return "\"" + text::Utf16ToUtf8Lossy(fwfile::SectionText(Text)) + "\"";
}

std::string DepexSummary(const fwfile::Section &Depex, bool Listing) {
  pi::Expected<fwfile::DepexProgram> Program = fwfile::DecodeDepex(Depex.Data);
  if (!Program.Ok()) {
    return "malformed, " + fwfile::AtOffset(Program.Error()) + " of the expression";
  }
  std::string Summary = fwfile::DepexText(*Program);
  if (Listing) {
    Summary += "\n" + fwfile::DepexListing(*Program);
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

}  // namespace

void RunShow(const Options &Given) {
  Bytes Data = ReadBytes(Given.Shown, kFirmwareLimit);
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

}  // namespace fwpack
