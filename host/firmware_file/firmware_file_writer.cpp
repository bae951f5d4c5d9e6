#include "host/firmware_file/firmware_file_writer.h"

#include "host/firmware_file/checksum.h"
#include "host/firmware_file/ffs_file_header.h"

namespace fwfile {

pi::Expected<Bytes> BuildFirmwareFile(const EFI_GUID &Name, FileType Type, ByteView Data) {
  size_t Size = sizeof(EFI_FFS_FILE_HEADER) + Data.size();
  if (Size > kMaxFfs2FileSize) {
    return pi::Error{.Message = "an FFS2 file holds less than 16 MiB"};
  }
  EFI_FFS_FILE_HEADER Header{};
  Header.Name = Name;
  Header.Type = static_cast<UINT8>(Type);
  Header.Attributes = FFS_ATTRIB_CHECKSUM;
  StoreSize24(Header.Size, static_cast<uint32_t>(Size));
  // The header checksum counts State and the file checksum as 0.
  Bytes Out;
  AppendRecord(Out, Header);
  Header.HeaderChecksum = Checksum8(Sum8(Out));
  Header.FileChecksum = Checksum8(Sum8(Data));
  Header.State = kFileStateValid;
  StoreRecord(Out, 0, Header);
  Out.insert(Out.end(), Data.begin(), Data.end());
  return Out;
}

}  // namespace fwfile
