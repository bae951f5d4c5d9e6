#include <optional>
#include <string>

#include "host/firmware_file/checksum.h"
#include "host/firmware_file/ffs_file_header.h"
#include "host/firmware_file/file_type.h"
#include "host/firmware_file/firmware_file.h"
#include "host/pi/value_text.h"

namespace fwfile {

namespace {

constexpr UINT8 kReservedStateBits = 0xC0;

pi::Error At(uint64_t Offset, std::string Rule) {
  return pi::Error{Offset, std::move(Rule)};
}

std::string ByteCount(uint64_t Count) {
  return std::to_string(Count) + " bytes";
}

// The highest set bit is the file's state.
UINT8 StateBit(UINT8 State) {
  for (UINT8 Bit = EFI_FILE_HEADER_INVALID; Bit != 0; Bit >>= 1) {
    if ((State & Bit) != 0) {
      return Bit;
    }
  }
  return 0;
}

std::optional<pi::Error> StateRule(UINT8 State, uint64_t Offset) {
  uint64_t StateOffset = Offset + offsetof(EFI_FFS_FILE_HEADER, State);
  if ((State & kReservedStateBits) != 0) {
    return At(StateOffset, "State " + pi::HexNumber(State) + " sets reserved bits 0xC0");
  }
  switch (StateBit(State)) {
    case 0:
    case EFI_FILE_HEADER_CONSTRUCTION:
      return At(StateOffset, "State " + pi::HexNumber(State) +
                                 " says the header is not complete, so its size cannot be trusted");
    case EFI_FILE_HEADER_INVALID:
      return At(StateOffset, "State " + pi::HexNumber(State) + " marks the header invalid");
    default:
      return std::nullopt;
  }
}

// The header and size fields, with the header checksum.
std::optional<pi::Error> HeaderRule(ByteView Input, size_t Offset, const FileContext &Context,
                                    FirmwareFile &File) {
  auto Header = LoadRecord<EFI_FFS_FILE_HEADER>(Input, Offset);
  size_t Left = Input.size() - Offset;
  File.HeaderSize = sizeof(EFI_FFS_FILE_HEADER);
  File.Size = LoadSize24(Header.Size);
  if ((Header.Attributes & FFS_ATTRIB_LARGE_FILE) != 0) {
    if (!Context.LargeFiles) {
      return At(Offset, "LARGE_FILE is set, but only an FFS3 volume holds large files");
    }
    if (Left < sizeof(EFI_FFS_FILE_HEADER2)) {
      return At(Offset, "a large file has a 32-byte header, the input has " + ByteCount(Left));
    }
    if (File.Size != 0) {
      return At(Offset + offsetof(EFI_FFS_FILE_HEADER, Size),
                "a large file's Size must be 0, it is " + pi::HexNumber(File.Size));
    }
    File.HeaderSize = sizeof(EFI_FFS_FILE_HEADER2);
    File.Size = LoadRecord<EFI_FFS_FILE_HEADER2>(Input, Offset).ExtendedSize;
  }
  Bytes HeaderBytes(Input.data() + Offset, Input.data() + Offset + File.HeaderSize);
  HeaderBytes[offsetof(EFI_FFS_FILE_HEADER, State)] = 0;
  HeaderBytes[offsetof(EFI_FFS_FILE_HEADER, FileChecksum)] = 0;
  if (uint8_t Sum = Sum8(HeaderBytes); Sum != 0) {
    return At(Offset + offsetof(EFI_FFS_FILE_HEADER, HeaderChecksum),
              "header checksum: the header sums to " + pi::HexNumber(Sum) +
                  " with State and the file checksum taken as 0, not to 0");
  }
  if (File.Size < File.HeaderSize) {
    return At(Offset, "file size " + std::to_string(File.Size) + " is smaller than its " +
                          std::to_string(File.HeaderSize) + "-byte header");
  }
  if (File.Size > Left) {
    return At(Offset, "the file of " + ByteCount(File.Size) + " runs past the end of its input, " +
                          ByteCount(Left) + " from here");
  }
  return std::nullopt;
}

std::optional<pi::Error> DataChecksumRule(const EFI_FFS_FILE_HEADER &Header,
                                          const FirmwareFile &File) {
  uint64_t Where = File.Offset + offsetof(EFI_FFS_FILE_HEADER, FileChecksum);
  if ((Header.Attributes & FFS_ATTRIB_CHECKSUM) == 0) {
    if (Header.FileChecksum != FFS_FIXED_CHECKSUM) {
      return At(Where, "without the CHECKSUM attribute the file checksum must be 0xAA, it is " +
                           pi::HexNumber(Header.FileChecksum));
    }
    return std::nullopt;
  }
  if (auto Sum = static_cast<uint8_t>(Sum8(File.Data) + Header.FileChecksum); Sum != 0) {
    return At(Where, "file checksum: the data and the file checksum sum to " + pi::HexNumber(Sum) +
                         ", not to 0");
  }
  return std::nullopt;
}

size_t CountSections(const std::vector<Section> &Sections, SectionType Type) {
  size_t Count = 0;
  for (const Section &Candidate : Sections) {
    Count += Candidate.Type == static_cast<uint8_t>(Type) ? 1 : 0;
    Count += CountSections(Candidate.Children, Type);
  }
  return Count;
}

std::optional<pi::Error> SectionsRule(FileContext &Context, FirmwareFile &File) {
  pi::Expected<std::vector<Section>> Sections = ReadSectionStream(
      File.Data, File.Offset + File.HeaderSize, Context.Limits, Context.Decompressed);
  if (!Sections.Ok()) {
    return Sections.Error();
  }
  File.Sections = std::move(Sections).Take();
  if (size_t Count = CountSections(File.Sections, SectionType::UserInterface); Count > 1) {
    return At(File.Offset, "a file has at most one USER_INTERFACE section, this one has " +
                               std::to_string(Count));
  }
  return std::nullopt;
}

}  // namespace

bool FirmwareFile::Usable() const {
  UINT8 Bit = StateBit(State);
  return Bit == EFI_FILE_DATA_VALID || Bit == EFI_FILE_MARKED_FOR_UPDATE;
}

pi::Expected<FirmwareFile> ReadFileAt(ByteView Input, size_t Offset, FileContext &Context) {
  // An offset past the end has nothing left, rather than a wrapped count.
  size_t Left = Offset < Input.size() ? Input.size() - Offset : 0;
  if (Left < sizeof(EFI_FFS_FILE_HEADER)) {
    return At(Offset, "a file header needs 24 bytes, the input has " + ByteCount(Left));
  }
  auto Header = LoadRecord<EFI_FFS_FILE_HEADER>(Input, Offset);
  FirmwareFile File;
  File.Name = Header.Name;
  File.Type = Header.Type;
  File.Attributes = Header.Attributes;
  File.Offset = Offset;
  File.State = Context.ErasePolarity ? static_cast<UINT8>(~Header.State) : Header.State;
  if (std::optional<pi::Error> Broken = StateRule(File.State, Offset)) {
    return *Broken;
  }
  if (std::optional<pi::Error> Broken = HeaderRule(Input, Offset, Context, File)) {
    return *Broken;
  }
  if (!File.Usable()) {
    return File;
  }
  ByteView Data = Input.subspan(Offset + File.HeaderSize, File.Size - File.HeaderSize);
  File.Data.assign(Data.begin(), Data.end());
  if (std::optional<pi::Error> Broken = DataChecksumRule(Header, File)) {
    return *Broken;
  }
  if (FileHasSections(File.Type)) {
    if (std::optional<pi::Error> Broken = SectionsRule(Context, File)) {
      return *Broken;
    }
  }
  return File;
}

pi::Expected<FirmwareFile> ReadFirmwareFile(ByteView File, const ReadLimits &Limits) {
  FileContext Context{false, true, Limits};
  pi::Expected<FirmwareFile> Read = ReadFileAt(File, 0, Context);
  if (!Read.Ok()) {
    return Read;
  }
  if (!Read->Usable()) {
    return At(offsetof(EFI_FFS_FILE_HEADER, State),
              "State " + pi::HexNumber(Read->State) + " does not mark a valid file");
  }
  if (Read->Size != File.size()) {
    return At(Read->Size, "the file's header gives " + ByteCount(Read->Size) + ", the input has " +
                              ByteCount(File.size()));
  }
  return Read;
}

}  // namespace fwfile
