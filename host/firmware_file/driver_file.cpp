#include "host/firmware_file/driver_file.h"

#include <vector>

#include "host/firmware_file/firmware_file_writer.h"
#include "host/firmware_file/section_writer.h"

namespace fwfile {

pi::Expected<Bytes> BuildDriverFile(const DriverFileContents &Contents) {
  std::vector<pi::Expected<Bytes>> Written = {
      LeafSection(SectionType::DxeDepex, Contents.Depex),
      LeafSection(SectionType::Pe32, Contents.Image),
      UserInterfaceSection(Contents.UserInterfaceName),
      VersionSection(Contents.BuildNumber, Contents.Version)};
  for (const pi::Expected<Bytes> &Section : Written) {
    if (!Section) {
      return Section.Error();
    }
  }
  const Bytes &Depex = *Written[0];
  const Bytes &Image = *Written[1];
  const Bytes &Name = *Written[2];
  const Bytes &Version = *Written[3];
  std::vector<Bytes> Sections;
  if (Contents.Compress) {
    std::vector<Bytes> Inner = {Image, Name};
    pi::Expected<Bytes> Compressed = LzmaGuidedSection(SectionStream(Inner));
    if (!Compressed) {
      return Compressed;
    }
    Sections = {Depex, *Compressed, Version};
  } else {
    Sections = {Depex, Image, Name, Version};
  }
  return BuildFirmwareFile(Contents.Name, FileType::Driver, SectionStream(Sections));
}

}  // namespace fwfile
