#include "tools/fwpack/fwpack_fv.h"

#include <string>
#include <vector>

#include "host/firmware_file/firmware_file.h"
#include "host/firmware_file/firmware_volume_writer.h"
#include "tools/fwpack/fwpack_io.h"

namespace fwpack {

void RunFv(const Options &Given) {
  std::vector<Bytes> Files;
  for (const std::string &Path : Given.Inputs) {
    Files.push_back(ReadBytes(Path, kFirmwareLimit));
    Checked(fwfile::ReadFirmwareFile(Files.back()), Path);
  }
  fwfile::VolumeLayout Layout;
  Layout.ErasePolarity = Given.ErasePolarity != 0;
  Layout.BlockSize = Given.BlockSize;
  Layout.Length = Given.Length;
  WriteBytes(Given.Output, Built(fwfile::BuildFirmwareVolume(Files, Layout)));
}

}  // namespace fwpack
