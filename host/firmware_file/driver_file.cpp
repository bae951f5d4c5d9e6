#include "host/firmware_file/driver_file.h"

#include <vector>

#include "host/firmware_file/firmware_file_writer.h"
#include "host/firmware_file/section_writer.h"

namespace fwfile {

Bytes BuildDriverFile(const DriverFileContents &Contents) {
  Bytes Depex = LeafSection(SectionType::DxeDepex, Contents.Depex);
  Bytes Image = LeafSection(SectionType::Pe32, Contents.Image);
  Bytes Name = UserInterfaceSection(Contents.UserInterfaceName);
  Bytes Version = VersionSection(Contents.BuildNumber, Contents.Version);
  std::vector<Bytes> Sections;
  if (Contents.Compress) {
    std::vector<Bytes> Inner = {Image, Name};
    Sections = {Depex, LzmaGuidedSection(SectionStream(Inner)), Version};
  } else {
    Sections = {Depex, Image, Name, Version};
  }
  return BuildFirmwareFile(Contents.Name, FileType::Driver, SectionStream(Sections));
}

}  // namespace fwfile
