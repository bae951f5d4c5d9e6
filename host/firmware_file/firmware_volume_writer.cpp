#include "host/firmware_file/firmware_volume_writer.h"

#include <string>

#include "host/firmware_file/checksum.h"
#include "host/firmware_file/ffs_file_header.h"
#include "host/firmware_file/firmware_volume_header.h"
#include "host/firmware_file/read_limits.h"

namespace fwfile {

namespace {

constexpr size_t kHeaderLength =
    sizeof(EFI_FIRMWARE_VOLUME_HEADER) + 2 * sizeof(EFI_FV_BLOCK_MAP_ENTRY);

// Every capability and status bit, as for flash that is readable, writable
// and lockable; memory-mapped; the base aligned for the 8-byte file
// alignment.
constexpr UINT32 kAttributes =
    EFI_FVB2_READ_DISABLED_CAP | EFI_FVB2_READ_ENABLED_CAP | EFI_FVB2_READ_STATUS |
    EFI_FVB2_WRITE_DISABLED_CAP | EFI_FVB2_WRITE_ENABLED_CAP | EFI_FVB2_WRITE_STATUS |
    EFI_FVB2_LOCK_CAP | EFI_FVB2_LOCK_STATUS | EFI_FVB2_STICKY_WRITE | EFI_FVB2_MEMORY_MAPPED |
    EFI_FVB2_READ_LOCK_CAP | EFI_FVB2_READ_LOCK_STATUS | EFI_FVB2_WRITE_LOCK_CAP |
    EFI_FVB2_WRITE_LOCK_STATUS | (3u << EFI_FVB2_ALIGNMENT_SHIFT);

pi::Expected<uint64_t> VolumeLength(uint64_t Used, const VolumeLayout &Layout) {
  if (Layout.BlockSize == 0) {
    return pi::Error{.Message = "the block size must not be 0"};
  }
  uint64_t Length = Layout.Length != 0 ? Layout.Length : AlignUp(Used, Layout.BlockSize);
  if (Length % Layout.BlockSize != 0) {
    return pi::Error{.Message = "the volume length " + std::to_string(Length) +
                                " is not a whole number of " + std::to_string(Layout.BlockSize) +
                                "-byte blocks"};
  }
  if (Length > kMaxVolumeBytes) {
    return pi::Error{.Message = "the volume length " + std::to_string(Length) +
                                " is more than the largest volume, " +
                                std::to_string(kMaxVolumeBytes >> 20) + " MiB"};
  }
  if (Length < Used) {
    return pi::Error{.Message = "the files need " + std::to_string(Used) +
                                " bytes, the volume has " + std::to_string(Length)};
  }
  if (Length / Layout.BlockSize > UINT32_MAX) {
    return pi::Error{.Message = "the volume has more blocks than the block map can count"};
  }
  return Length;
}

Bytes VolumeHeader(uint64_t Length, const VolumeLayout &Layout) {
  EFI_FIRMWARE_VOLUME_HEADER Header{};
  Header.FileSystemGuid = gEfiFirmwareFileSystem2Guid;
  Header.FvLength = Length;
  Header.Signature = EFI_FVH_SIGNATURE;
  Header.Attributes = kAttributes | (Layout.ErasePolarity ? EFI_FVB2_ERASE_POLARITY : 0);
  Header.HeaderLength = kHeaderLength;
  Header.Revision = EFI_FVH_REVISION;
  Bytes Out;
  AppendRecord(Out, Header);
  AppendRecord(Out, EFI_FV_BLOCK_MAP_ENTRY{static_cast<UINT32>(Length / Layout.BlockSize),
                                           Layout.BlockSize});
  AppendRecord(Out, EFI_FV_BLOCK_MAP_ENTRY{0, 0});
  Header.Checksum = Checksum16(Sum16(Out));
  StoreRecord(Out, 0, Header);
  return Out;
}

}  // namespace

pi::Expected<Bytes> BuildFirmwareVolume(std::span<const Bytes> Files, const VolumeLayout &Layout) {
  uint8_t Erased = Layout.ErasePolarity ? 0xFF : 0x00;
  Bytes Body;
  for (const Bytes &File : Files) {
    if (File.size() < sizeof(EFI_FFS_FILE_HEADER)) {
      return pi::Error{.Message = "a firmware file has at least a 24-byte header"};
    }
    Body.resize(AlignUp(kHeaderLength + Body.size(), kFileAlignment) - kHeaderLength, Erased);
    size_t State = Body.size() + offsetof(EFI_FFS_FILE_HEADER, State);
    Body.insert(Body.end(), File.begin(), File.end());
    if (Layout.ErasePolarity) {
      Body[State] = static_cast<uint8_t>(~Body[State]);
    }
  }
  pi::Expected<uint64_t> Length = VolumeLength(kHeaderLength + Body.size(), Layout);
  if (!Length) {
    return Length.Error();
  }
  Bytes Out = VolumeHeader(*Length, Layout);
  Out.insert(Out.end(), Body.begin(), Body.end());
  Out.resize(*Length, Erased);
  return Out;
}

}  // namespace fwfile
