#include "host/scenario/firmware_drivers.h"

#include "host/firmware_file/ffs_file_header.h"
#include "host/firmware_file/file_type.h"
#include "host/firmware_file/firmware_file.h"
#include "host/firmware_file/firmware_volume.h"
#include "host/pi/value_text.h"
#include "host/text/text_codec.h"

namespace sim {

namespace {

using fwfile::FirmwareFile;
using fwfile::Section;
using fwfile::SectionType;

bool IsDxeDriver(uint8_t Type) {
  return Type == static_cast<uint8_t>(fwfile::FileType::Driver) ||
         Type == static_cast<uint8_t>(fwfile::FileType::CombinedPeimDriver);
}

// Looks at the given list without descending into nested sections, unlike the fallback in
// ReadDepex. That is how ReadDepex learns whether an offset can be given from the start of the
// input.
const Section *TopLevel(const std::vector<Section> &Sections, SectionType Type) {
  for (const Section &Candidate : Sections) {
    if (Candidate.Type == static_cast<uint8_t>(Type)) {
      return &Candidate;
    }
  }
  return nullptr;
}

// The offsets of a file's own sections count from the start of the input;
// those of a decompressed stream do not, so its errors name the file.
std::optional<pi::Error> ReadDepex(const FirmwareFile &File, FirmwareDriver &Driver) {
  const Section *Depex = TopLevel(File.Sections, SectionType::DxeDepex);
  bool Nested = Depex == nullptr;
  if (Nested) {
    Depex = fwfile::FindSection(File.Sections, SectionType::DxeDepex);
  }
  if (Depex == nullptr) {
    return std::nullopt;
  }
  pi::Expected<fwfile::DepexProgram> Program = fwfile::DecodeDepex(Depex->Data);
  if (Program.Ok()) {
    Driver.Dispatch.Depex = std::move(Program).Take();
    return std::nullopt;
  }
  if (Nested) {
    return pi::Error{File.Offset, "the DXE_DEPEX section at " + pi::HexNumber(Depex->Offset) +
                                      " of a decompressed stream: " +
                                      fwfile::AtOffset(Program.Error()) + " of the expression"};
  }
  return pi::Error{Depex->Offset + Depex->HeaderSize + Program.Error().Offset,
                   "dependency expression: " + Program.Error().Message};
}

pi::Expected<FirmwareDriver> ReadDriver(const FirmwareFile &File) {
  FirmwareDriver Driver;
  Driver.Dispatch.Name = File.Name;
  Driver.Offset = File.Offset;
  const Section *Image = fwfile::FindSection(File.Sections, SectionType::Pe32);
  if (Image == nullptr) {
    return pi::Error{File.Offset, "the " + fwfile::FileTypeName(File.Type) +
                                      " file holds no PE32 section that can be read"};
  }
  Driver.Image = Image->Data;
  if (const Section *Name = fwfile::FindSection(File.Sections, SectionType::UserInterface)) {
    Driver.UserInterface = text::Utf16ToUtf8Lossy(fwfile::SectionText(*Name));
  }
  if (std::optional<pi::Error> Broken = ReadDepex(File, Driver)) {
    return *Broken;
  }
  return Driver;
}

std::optional<pi::Error> ReadApriori(const FirmwareFile &File, std::vector<EFI_GUID> &Apriori) {
  const Section *List = fwfile::FindSection(File.Sections, SectionType::Raw);
  if (List == nullptr) {
    return pi::Error{File.Offset, "the a priori file holds no RAW section"};
  }
  if (List->Data.size() % sizeof(EFI_GUID) != 0) {
    return pi::Error{List->Offset, "the a priori file's RAW section holds " +
                                       std::to_string(List->Data.size()) +
                                       " bytes, not a whole number of 16-byte GUIDs"};
  }
  for (size_t At = 0; At < List->Data.size(); At += sizeof(EFI_GUID)) {
    Apriori.push_back(fwfile::LoadRecord<EFI_GUID>(List->Data, At));
  }
  return std::nullopt;
}

pi::Expected<FirmwareDrivers> FromFiles(const std::vector<FirmwareFile> &Files) {
  FirmwareDrivers Out;
  Out.From = DriverContainer::Volume;
  for (const FirmwareFile &File : Files) {
    if (IsDxeDriver(File.Type)) {
      pi::Expected<FirmwareDriver> Driver = ReadDriver(File);
      if (!Driver.Ok()) {
        return Driver.Error();
      }
      Out.Drivers.push_back(std::move(Driver).Take());
    } else if (GuidEqual(File.Name, kAprioriFileGuid)) {
      if (std::optional<pi::Error> Broken = ReadApriori(File, Out.Apriori)) {
        return *Broken;
      }
    }
  }
  return Out;
}

}  // namespace

pi::Expected<FirmwareDrivers> ReadFirmwareDrivers(fwfile::ByteView Input, DriverContainer From) {
  if (From == DriverContainer::Volume) {
    pi::Expected<fwfile::FirmwareVolume> Volume = fwfile::ReadFirmwareVolume(Input);
    if (!Volume.Ok()) {
      return Volume.Error();
    }
    return FromFiles(Volume->Files);
  }
  pi::Expected<FirmwareFile> File = fwfile::ReadFirmwareFile(Input);
  if (!File.Ok()) {
    return File.Error();
  }
  if (!IsDxeDriver(File->Type)) {
    return pi::Error{offsetof(fwfile::EFI_FFS_FILE_HEADER, Type),
                     "a " + fwfile::FileTypeName(File->Type) +
                         " file is no DXE driver (DRIVER or COMBINED_PEIM_DRIVER)"};
  }
  pi::Expected<FirmwareDrivers> Read = FromFiles({*File});
  if (Read.Ok()) {
    Read->From = DriverContainer::File;
  }
  return Read;
}

}  // namespace sim
