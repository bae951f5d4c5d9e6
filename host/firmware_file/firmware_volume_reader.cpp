#include <algorithm>
#include <optional>
#include <string>

#include "host/firmware_file/checksum.h"
#include "host/firmware_file/ffs_file_header.h"
#include "host/firmware_file/file_type.h"
#include "host/firmware_file/firmware_volume.h"
#include "host/pi/value_text.h"

namespace fwfile {

namespace {

// {1BA0062E-C779-4582-8566-336AE8F78F09}: the file that must end at the
// volume's last byte.
constexpr EFI_GUID kVolumeTopFileGuid = {
    0x1BA0062E, 0xC779, 0x4582, {0x85, 0x66, 0x33, 0x6A, 0xE8, 0xF7, 0x8F, 0x09}};

constexpr size_t kMinHeaderLength =
    sizeof(EFI_FIRMWARE_VOLUME_HEADER) + 2 * sizeof(EFI_FV_BLOCK_MAP_ENTRY);

pi::Error At(uint64_t Offset, std::string Rule) {
  return pi::Error{Offset, std::move(Rule)};
}

std::optional<pi::Error> FixedHeaderRule(ByteView Volume,
                                         const EFI_FIRMWARE_VOLUME_HEADER &Header) {
  if (Header.Signature != EFI_FVH_SIGNATURE) {
    return At(offsetof(EFI_FIRMWARE_VOLUME_HEADER, Signature),
              "Signature must be '_FVH' (0x4856465F), it is " + pi::HexNumber(Header.Signature));
  }
  if (Header.Revision != EFI_FVH_REVISION) {
    return At(offsetof(EFI_FIRMWARE_VOLUME_HEADER, Revision),
              "Revision must be 2, it is " + std::to_string(Header.Revision));
  }
  if (Header.FvLength != Volume.size()) {
    return At(offsetof(EFI_FIRMWARE_VOLUME_HEADER, FvLength),
              "FvLength says " + pi::HexNumber(Header.FvLength) + " bytes, the input has " +
                  pi::HexNumber(Volume.size()) + " (a volume file holds exactly one volume)");
  }
  if (Header.HeaderLength < kMinHeaderLength || Header.HeaderLength > Volume.size() ||
      (Header.HeaderLength - sizeof(EFI_FIRMWARE_VOLUME_HEADER)) % sizeof(EFI_FV_BLOCK_MAP_ENTRY) !=
          0) {
    return At(offsetof(EFI_FIRMWARE_VOLUME_HEADER, HeaderLength),
              "HeaderLength " + pi::HexNumber(Header.HeaderLength) +
                  " must be 0x38 plus a whole block map of at least one entry and its "
                  "terminator, within the volume");
  }
  if (uint16_t Sum = Sum16(Volume.first(Header.HeaderLength)); Sum != 0) {
    return At(offsetof(EFI_FIRMWARE_VOLUME_HEADER, Checksum),
              "header checksum: the 16-bit words of the " + pi::HexNumber(Header.HeaderLength) +
                  "-byte header sum to " + pi::HexNumber(Sum) + ", not to 0");
  }
  bool Ffs2 = GuidEqual(Header.FileSystemGuid, gEfiFirmwareFileSystem2Guid);
  if (!Ffs2 && !GuidEqual(Header.FileSystemGuid, gEfiFirmwareFileSystem3Guid)) {
    return At(
        offsetof(EFI_FIRMWARE_VOLUME_HEADER, FileSystemGuid),
        "FileSystemGuid " + pi::GuidText(Header.FileSystemGuid) + " is neither FFS2 nor FFS3");
  }
  return std::nullopt;
}

// Entries up to the terminator, which must be the header's last 8 bytes;
// together they must cover the whole volume.
std::optional<pi::Error> BlockMapRule(ByteView Volume, FirmwareVolume &Read) {
  size_t End = Read.HeaderLength - sizeof(EFI_FV_BLOCK_MAP_ENTRY);
  uint64_t Covered = 0;
  for (size_t Offset = sizeof(EFI_FIRMWARE_VOLUME_HEADER); Offset < End;
       Offset += sizeof(EFI_FV_BLOCK_MAP_ENTRY)) {
    auto Entry = LoadRecord<EFI_FV_BLOCK_MAP_ENTRY>(Volume, Offset);
    if (Entry.NumBlocks == 0 || Entry.Length == 0) {
      return At(Offset, "block map entry {" + std::to_string(Entry.NumBlocks) + ", " +
                            pi::HexNumber(Entry.Length) +
                            "} is empty before the terminator that HeaderLength places at " +
                            pi::HexNumber(End));
    }
    // A sum that wraps around 64 bits could otherwise equal FvLength.
    const uint64_t Bytes = static_cast<uint64_t>(Entry.NumBlocks) * Entry.Length;
    if (Bytes > UINT64_MAX - Covered) {
      return At(
          sizeof(EFI_FIRMWARE_VOLUME_HEADER),
          "the block map covers more than 2^64 bytes, FvLength is " + pi::HexNumber(Read.Length));
    }
    Covered += Bytes;
    Read.BlockMap.push_back(Entry);
  }
  auto Terminator = LoadRecord<EFI_FV_BLOCK_MAP_ENTRY>(Volume, End);
  if (Terminator.NumBlocks != 0 || Terminator.Length != 0) {
    return At(End, "the block map must end with {0, 0} at the end of the header");
  }
  if (Covered != Read.Length) {
    return At(sizeof(EFI_FIRMWARE_VOLUME_HEADER), "the block map covers " + pi::HexNumber(Covered) +
                                                      " bytes, FvLength is " +
                                                      pi::HexNumber(Read.Length));
  }
  return std::nullopt;
}

std::optional<pi::Error> ExtHeaderRule(ByteView Volume, uint16_t ExtHeaderOffset,
                                       FirmwareVolume &Read) {
  if (ExtHeaderOffset == 0) {
    return std::nullopt;
  }
  // The offset is checked against the size first: past the end, the space
  // left would wrap around.
  if (ExtHeaderOffset < Read.HeaderLength || ExtHeaderOffset > Volume.size() ||
      Volume.size() - ExtHeaderOffset < sizeof(EFI_FIRMWARE_VOLUME_EXT_HEADER)) {
    return At(offsetof(EFI_FIRMWARE_VOLUME_HEADER, ExtHeaderOffset),
              "ExtHeaderOffset " + pi::HexNumber(ExtHeaderOffset) +
                  " must point after the header to a 20-byte extended header in the volume");
  }
  auto Ext = LoadRecord<EFI_FIRMWARE_VOLUME_EXT_HEADER>(Volume, ExtHeaderOffset);
  if (Ext.ExtHeaderSize < sizeof(Ext) || Ext.ExtHeaderSize > Volume.size() - ExtHeaderOffset) {
    return At(ExtHeaderOffset + offsetof(EFI_FIRMWARE_VOLUME_EXT_HEADER, ExtHeaderSize),
              "ExtHeaderSize " + pi::HexNumber(Ext.ExtHeaderSize) +
                  " must be at least 20 and end within the volume");
  }
  Read.Name = Ext.FvName;
  return std::nullopt;
}

std::optional<pi::Error> ErasedRule(ByteView Volume, size_t From, size_t To, uint8_t Erased,
                                    const char *What) {
  for (size_t Offset = From; Offset < To; Offset++) {
    if (Volume[Offset] != Erased) {
      return At(Offset, std::string(What) + " must hold the erase value " + pi::HexNumber(Erased) +
                            ", this byte is " + pi::HexNumber(Volume[Offset]));
    }
  }
  return std::nullopt;
}

bool IsErased(ByteView Bytes, uint8_t Erased) {
  for (uint8_t Byte : Bytes) {
    if (Byte != Erased) {
      return false;
    }
  }
  return true;
}

std::optional<pi::Error> NameRule(const FirmwareVolume &Read, const FirmwareFile &File) {
  if (File.Type == static_cast<uint8_t>(FileType::Pad)) {
    return std::nullopt;
  }
  for (const FirmwareFile &Earlier : Read.Files) {
    if (GuidEqual(Earlier.Name, File.Name)) {
      return At(File.Offset, "file name " + pi::GuidText(File.Name) + " is already used at " +
                                 pi::HexNumber(Earlier.Offset));
    }
  }
  if (GuidEqual(File.Name, kVolumeTopFileGuid) && File.Offset + File.Size != Read.Length) {
    return At(File.Offset, "the volume top file must end at the volume's last byte");
  }
  return std::nullopt;
}

// Files from the first 8-byte boundary after the header up to an erased
// file header, which starts the free space, or the end of the volume.
std::optional<pi::Error> FilesRule(ByteView Volume, FileContext &Context, FirmwareVolume &Read) {
  uint8_t Erased = Context.ErasePolarity ? 0xFF : 0x00;
  size_t Offset = AlignUp(Read.HeaderLength, kFileAlignment);
  if (std::optional<pi::Error> Broken =
          ErasedRule(Volume, Read.HeaderLength, Offset, Erased, "padding before the first file")) {
    return Broken;
  }
  while (Offset < Volume.size()) {
    size_t Left = Volume.size() - Offset;
    if (Left < sizeof(EFI_FFS_FILE_HEADER) ||
        IsErased(Volume.subspan(Offset, sizeof(EFI_FFS_FILE_HEADER)), Erased)) {
      Read.FreeSpaceOffset = Offset;
      return ErasedRule(Volume, Offset, Volume.size(), Erased, "free space");
    }
    pi::Expected<FirmwareFile> File = ReadFileAt(Volume, Offset, Context);
    if (!File.Ok()) {
      return File.Error();
    }
    size_t End = Offset + File->Size;
    size_t Next = std::min<size_t>(AlignUp(End, kFileAlignment), Volume.size());
    if (std::optional<pi::Error> Broken =
            ErasedRule(Volume, End, Next, Erased, "padding after a file")) {
      return Broken;
    }
    if (File->Usable()) {
      if (std::optional<pi::Error> Broken = NameRule(Read, *File)) {
        return Broken;
      }
      Read.Files.push_back(std::move(File).Take());
    }
    Offset = Next;
  }
  Read.FreeSpaceOffset = Volume.size();
  return std::nullopt;
}

}  // namespace

pi::Expected<FirmwareVolume> ReadFirmwareVolume(ByteView Volume, const ReadLimits &Limits) {
  if (Volume.size() < sizeof(EFI_FIRMWARE_VOLUME_HEADER)) {
    return At(0, "a volume header needs 56 bytes, the input has " + std::to_string(Volume.size()));
  }
  auto Header = LoadRecord<EFI_FIRMWARE_VOLUME_HEADER>(Volume, 0);
  if (std::optional<pi::Error> Broken = FixedHeaderRule(Volume, Header)) {
    return *Broken;
  }
  FirmwareVolume Read;
  Read.FileSystem = Header.FileSystemGuid;
  Read.Length = Header.FvLength;
  Read.Attributes = Header.Attributes;
  Read.HeaderLength = Header.HeaderLength;
  if (std::optional<pi::Error> Broken = BlockMapRule(Volume, Read)) {
    return *Broken;
  }
  if (std::optional<pi::Error> Broken = ExtHeaderRule(Volume, Header.ExtHeaderOffset, Read)) {
    return *Broken;
  }
  FileContext Context;
  Context.ErasePolarity = Read.ErasePolarity();
  Context.LargeFiles = GuidEqual(Read.FileSystem, gEfiFirmwareFileSystem3Guid);
  Context.Limits = Limits;
  if (std::optional<pi::Error> Broken = FilesRule(Volume, Context, Read)) {
    return *Broken;
  }
  return Read;
}

}  // namespace fwfile
