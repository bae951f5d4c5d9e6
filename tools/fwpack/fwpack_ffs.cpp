#include "tools/fwpack/fwpack_ffs.h"

#include "host/firmware_file/driver_file.h"
#include "host/firmware_file/quenlar_driver_file.h"
#include "tools/fwpack/fwpack_depex.h"
#include "tools/fwpack/fwpack_io.h"

namespace fwpack {

void RunFfs(const Options &Given) {
  fwfile::DriverFileContents Contents;
  Contents.Name = fwfile::kQuenlarSbDxeFileGuid;
  Contents.Depex = CompileSource(Given.Depex);
  Contents.Image = ReadBytes(Given.Image, kImageLimit);
  Contents.UserInterfaceName = fwfile::kQuenlarSbDxeName;
  Contents.Version = fwfile::kQuenlarSbDxeVersion;
  Contents.BuildNumber = fwfile::kQuenlarSbDxeBuildNumber;
  Contents.Compress = Given.Compress;
  WriteBytes(Given.Output, Built(fwfile::BuildDriverFile(Contents)));
}

}  // namespace fwpack
