// The firmware volume, file, section and dependency-expression readers on
// arbitrary bytes. The first byte picks the reader; the rest is its input,
// read where libFuzzer put it, in a block of exactly its size, so a read
// past the input is a heap overflow. Besides surviving:
// - an error names an offset inside the input;
// - what a volume or file reader accepts stays inside the input;
// - an expression that decodes decompiles to a text that compiles to the
//   same bytes, and one that compiles decodes;
// - a volume built from the driver's parts reads back with its image, and
//   damaged at a few places it is refused or still well-formed;
// - a volume header built with every field chosen by the input (length,
//   header length, block map, extended header offset and size, each at the
//   edges of the volume, inside it and past its end) and a valid checksum
//   is read, or refused at an offset inside the input.
// Expression texts are also assembled from the words of the opcode and
// protocol tables, so the compiler sees more than the odd keyword.
#include <algorithm>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_common.h"
#include "host/firmware_file/depex_compiler.h"
#include "host/firmware_file/depex_decompiler.h"
#include "host/firmware_file/depex_evaluator.h"
#include "host/firmware_file/driver_file.h"
#include "host/firmware_file/firmware_volume.h"
#include "host/firmware_file/firmware_volume_header.h"
#include "host/firmware_file/firmware_volume_writer.h"
#include "host/firmware_file/quenlar_driver_file.h"
#include "host/firmware_file/section_header.h"
#include "host/pi/known_protocols.h"
#include "host/pi/value_text.h"

namespace {

using fwfile::Bytes;
using fwfile::ByteView;
using fwfile::EFI_FIRMWARE_VOLUME_EXT_HEADER;
using fwfile::EFI_FIRMWARE_VOLUME_HEADER;
using fwfile::EFI_FV_BLOCK_MAP_ENTRY;
using fwfile::EFI_FVH_REVISION;
using fwfile::EFI_FVH_SIGNATURE;

// Small enough that one input never decompresses for long.
fwfile::ReadLimits Limits() {
  fwfile::ReadLimits Result;
  Result.MaxDecompressed = 1 << 20;
  return Result;
}

void CheckError(const pi::Error &Error, size_t Size) {
  FUZZ_CHECK(Error.Offset <= Size,
             fwfile::AtOffset(Error) + " in " + std::to_string(Size) + " bytes");
  FUZZ_CHECK(!Error.Message.empty(), fwfile::AtOffset(Error));
}

void CheckDepexBytes(ByteView Expression) {
  pi::Expected<fwfile::DepexProgram> Program = fwfile::DecodeDepex(Expression);
  auto Nothing = [](const EFI_GUID &) { return false; };
  if (!Program.Ok()) {
    CheckError(Program.Error(), Expression.size());
    FUZZ_CHECK(!fwfile::EvaluateDepex(Expression, Nothing).Holds,
               fwfile::AtOffset(Program.Error()));
    return;
  }
  std::string Text = fwfile::DepexText(*Program);
  pi::Expected<Bytes> Again = fwfile::CompileDepex(Text);
  FUZZ_CHECK(Again.Ok(), Text + ": " + (Again.Ok() ? "" : fwfile::AtOffset(Again.Error())));
  FUZZ_CHECK(*Again == Bytes(Expression.begin(), Expression.end()), Text);
  FUZZ_CHECK(!fwfile::DepexListing(*Program).empty(), Text);
  (void)fwfile::EvaluateDepex(*Program, Nothing);
}

void CheckSections(const std::vector<fwfile::Section> &Sections, uint64_t End) {
  for (const fwfile::Section &Section : Sections) {
    FUZZ_CHECK(Section.Size >= Section.HeaderSize, std::to_string(Section.Offset));
    if (Section.Type == static_cast<uint8_t>(fwfile::SectionType::DxeDepex)) {
      CheckDepexBytes(Section.Data);
    }
    bool Decompressed =
        Section.Opened && Section.Type == static_cast<uint8_t>(fwfile::SectionType::GuidDefined) &&
        (Section.GuidAttributes & fwfile::EFI_GUIDED_SECTION_PROCESSING_REQUIRED) != 0;
    if (!Decompressed) {
      FUZZ_CHECK(Section.Offset + Section.Size <= End, std::to_string(Section.Offset));
    }
    CheckSections(Section.Children, Decompressed ? UINT64_MAX : End);
  }
}

void CheckFile(const fwfile::FirmwareFile &File, uint64_t End) {
  FUZZ_CHECK(File.Offset + File.Size <= End, pi::GuidText(File.Name));
  FUZZ_CHECK(File.Data.size() == File.Size - File.HeaderSize, pi::GuidText(File.Name));
  CheckSections(File.Sections, File.Offset + File.Size);
}

void CheckVolume(ByteView Input) {
  pi::Expected<fwfile::FirmwareVolume> Volume = fwfile::ReadFirmwareVolume(Input, Limits());
  if (!Volume.Ok()) {
    CheckError(Volume.Error(), Input.size());
    return;
  }
  FUZZ_CHECK(Volume->Length == Input.size(), pi::HexNumber(Volume->Length));
  FUZZ_CHECK(Volume->FreeSpaceOffset <= Input.size(), "free space");
  for (const fwfile::FirmwareFile &File : Volume->Files) {
    CheckFile(File, Input.size());
  }
}

void CheckLoneFile(ByteView Input) {
  pi::Expected<fwfile::FirmwareFile> File = fwfile::ReadFirmwareFile(Input, Limits());
  if (!File.Ok()) {
    CheckError(File.Error(), Input.size());
    return;
  }
  FUZZ_CHECK(File->Size == Input.size(), "size");
  CheckFile(*File, Input.size());
}

void CheckSectionStream(ByteView Input) {
  pi::Expected<std::vector<fwfile::Section>> Sections =
      fwfile::ReadSectionStream(Input, 0, Limits());
  if (!Sections.Ok()) {
    CheckError(Sections.Error(), Input.size());
    return;
  }
  CheckSections(*Sections, Input.size());
}

void CheckDepexText(std::string_view Text) {
  pi::Expected<Bytes> Compiled = fwfile::CompileDepex(Text);
  if (!Compiled.Ok()) {
    CheckError(Compiled.Error(), Text.size());
    return;
  }
  pi::Expected<fwfile::DepexProgram> Program = fwfile::DecodeDepex(*Compiled);
  FUZZ_CHECK(Program.Ok(),
             std::string(Text) + ": " + (Program.Ok() ? "" : fwfile::AtOffset(Program.Error())));
  CheckDepexBytes(*Compiled);
}

// Each byte picks one word: an opcode's keyword, a protocol's name, a
// parenthesis or a GUID that names no protocol.
std::string AssembledText(ByteView Input) {
  std::vector<std::string> Words = {"(", ")", "23AC2ED4-0F66-456B-BB84-8D020772D73F"};
  for (unsigned Opcode = 0; Opcode < 0x100; Opcode++) {
    if (const std::string_view *Mnemonic = fwfile::DepexMnemonic(static_cast<uint8_t>(Opcode))) {
      Words.emplace_back(*Mnemonic);
    }
  }
  for (const pi::KnownProtocol &Protocol : pi::KnownProtocols()) {
    Words.emplace_back(Protocol.Name);
  }
  std::string Text;
  for (uint8_t Byte : Input) {
    Text += Words[Byte % Words.size()] + " ";
  }
  return Text;
}

// Input: flags (bit 0 erase polarity, bit 1 compressed), the image length,
// the image, then (offset low, offset high, value) triples written into the
// built volume.
void CheckDamagedDriverVolume(ByteView Input) {
  if (Input.size() < 2) {
    return;
  }
  size_t ImageSize = std::min<size_t>(Input[1], Input.size() - 2);
  fwfile::DriverFileContents Contents;
  Contents.Name = fwfile::kQuenlarSbDxeFileGuid;
  Contents.Depex = fwfile::CompileDepex("PcdProtocol AND CpuArchProtocol").Take();
  Contents.Image.assign(Input.data() + 2, Input.data() + 2 + ImageSize);
  Contents.UserInterfaceName = fwfile::kQuenlarSbDxeName;
  Contents.Version = fwfile::kQuenlarSbDxeVersion;
  Contents.Compress = (Input[0] & 2) != 0;
  pi::Expected<Bytes> File = fwfile::BuildDriverFile(Contents);
  FUZZ_CHECK(File.Ok(), File.Ok() ? "" : File.Error().Message);
  std::vector<Bytes> Files = {*File};
  fwfile::VolumeLayout Layout;
  Layout.ErasePolarity = (Input[0] & 1) != 0;
  Layout.BlockSize = 0x200;
  pi::Expected<Bytes> Built = fwfile::BuildFirmwareVolume(Files, Layout);
  FUZZ_CHECK(Built.Ok(), Built.Ok() ? "" : Built.Error().Message);
  Bytes Volume = *Built;

  ByteView Damage = Input.subspan(2 + ImageSize);
  if (Damage.size() < 3) {
    pi::Expected<fwfile::FirmwareVolume> Read = fwfile::ReadFirmwareVolume(Volume, Limits());
    FUZZ_CHECK(Read.Ok(), Read.Ok() ? "" : fwfile::AtOffset(Read.Error()));
    FUZZ_CHECK(Read->Files.size() == 1, "files");
    const fwfile::Section *Image =
        fwfile::FindSection(Read->Files[0].Sections, fwfile::SectionType::Pe32);
    FUZZ_CHECK(Image != nullptr && Image->Data == Contents.Image, "image");
    return;
  }
  for (size_t Index = 0; Index + 3 <= Damage.size(); Index += 3) {
    Volume[static_cast<size_t>(Damage[Index] | (Damage[Index + 1] << 8)) % Volume.size()] =
        Damage[Index + 2];
  }
  CheckVolume(Volume);
}

// Takes the input's bytes in order, zero once it is used up.
class Picks {
 public:
  explicit Picks(ByteView Input) : Rest(Input) {}

  uint64_t Take(size_t Bytes) {
    uint64_t Value = 0;
    for (size_t Index = 0; Index < Bytes; Index++) {
      Value |= static_cast<uint64_t>(Next()) << (8 * Index);
    }
    return Value;
  }

  // Near one of the edges that matter, or any value of Bytes bytes: the
  // first byte picks the edge, the second the distance (-8 to +7).
  uint64_t Near(std::initializer_list<uint64_t> Edges, size_t Bytes) {
    const uint8_t Edge = Next();
    const int Delta = (Next() & 0x0F) - 8;
    if (Edge % (Edges.size() + 1) == Edges.size()) {
      return Take(Bytes);
    }
    return *(Edges.begin() + Edge % (Edges.size() + 1)) + static_cast<uint64_t>(Delta);
  }

  ByteView Left() const { return Rest; }

 private:
  uint8_t Next() {
    if (Rest.empty()) {
      return 0;
    }
    const uint8_t Byte = Rest[0];
    Rest = Rest.subspan(1);
    return Byte;
  }

  ByteView Rest;
};

constexpr size_t kFixedHeader = sizeof(EFI_FIRMWARE_VOLUME_HEADER);
constexpr size_t kEntry = sizeof(EFI_FV_BLOCK_MAP_ENTRY);

// A header with every field chosen, its checksum made right (unless the
// input says otherwise), the rest of the input after the header and the
// block map, erased space after that.
void CheckBuiltHeader(ByteView Input) {
  Picks Pick(Input);
  const uint8_t Flags = static_cast<uint8_t>(Pick.Take(1));
  const bool Erased = (Flags & 1) != 0;
  // The volume's size: small, around 64 KiB (where a 16-bit offset ends),
  // or any up to 128 KiB.
  const size_t Size = std::min<uint64_t>(
      std::max<uint64_t>(Pick.Near({0x38, 0x48, 0x58, 0x1000, 0xFFFF, 0x10000, 0x10010}, 3),
                         kFixedHeader),
      0x20000);
  Bytes Volume(Size, Erased ? 0xFF : 0x00);
  EFI_FIRMWARE_VOLUME_HEADER Header{};
  Header.FileSystemGuid =
      (Flags & 2) != 0 ? fwfile::gEfiFirmwareFileSystem3Guid : fwfile::gEfiFirmwareFileSystem2Guid;
  Header.FvLength = (Flags & 4) != 0 ? Pick.Take(8) : Size;
  Header.Signature = EFI_FVH_SIGNATURE;
  Header.Attributes = static_cast<UINT32>(Pick.Take(4) & ~fwfile::EFI_FVB2_ERASE_POLARITY) |
                      (Erased ? fwfile::EFI_FVB2_ERASE_POLARITY : 0);
  const size_t Entries = Pick.Take(1) % 5;
  Header.HeaderLength = static_cast<UINT16>(
      Pick.Near({kFixedHeader + (Entries + 1) * kEntry, kFixedHeader, Size, 0xFFF8}, 2));
  Header.ExtHeaderOffset = static_cast<UINT16>(Pick.Near(
      {0, Header.HeaderLength, Size - std::min<size_t>(Size, 20), Size, 0xFFEC, 0xFFFF}, 2));
  Header.Revision = EFI_FVH_REVISION;
  fwfile::StoreRecord(Volume, 0, Header);
  // The block map: entries of the input's choice, or one that covers the
  // volume, then the terminator where it falls.
  size_t Offset = kFixedHeader;
  for (size_t Entry = 0; Entry < Entries && Offset + kEntry <= Size; Entry++) {
    EFI_FV_BLOCK_MAP_ENTRY Map{};
    if ((Flags & 8) != 0) {
      Map.NumBlocks = static_cast<UINT32>(Pick.Take(4));
      Map.Length = static_cast<UINT32>(Pick.Take(4));
    } else {
      Map.NumBlocks = 1;
      Map.Length = static_cast<UINT32>(Size);
    }
    fwfile::StoreRecord(Volume, Offset, Map);
    Offset += kEntry;
  }
  if (Offset + kEntry <= Size) {
    fwfile::StoreRecord(Volume, Offset, EFI_FV_BLOCK_MAP_ENTRY{0, 0});
    Offset += kEntry;
  }
  // An extended header where the offset points, when it fits.
  if (Header.ExtHeaderOffset != 0 && Header.ExtHeaderOffset + 20u <= Size) {
    EFI_FIRMWARE_VOLUME_EXT_HEADER Ext{};
    Ext.ExtHeaderSize = static_cast<UINT32>(Pick.Near({20, Size - Header.ExtHeaderOffset}, 4));
    fwfile::StoreRecord(Volume, Header.ExtHeaderOffset, Ext);
  }
  ByteView Rest = Pick.Left();
  const size_t Copied = std::min(Rest.size(), Size - std::min(Size, Offset));
  std::copy_n(Rest.begin(), Copied, Volume.begin() + static_cast<std::ptrdiff_t>(Offset));
  if ((Flags & 16) == 0 && Header.HeaderLength <= Size) {
    Header.Checksum = 0;
    fwfile::StoreRecord(Volume, 0, Header);
    uint16_t Sum = 0;
    for (size_t Index = 0; Index + 1 < Header.HeaderLength; Index += 2) {
      Sum = static_cast<uint16_t>(Sum + (Volume[Index] | (Volume[Index + 1] << 8)));
    }
    Header.Checksum = static_cast<UINT16>(0x10000 - Sum);
    fwfile::StoreRecord(Volume, 0, Header);
  }
  CheckVolume(Volume);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  if (Size == 0) {
    return 0;
  }
  ByteView Input(Data + 1, Size - 1);
  switch (Data[0] % 8) {
    case 0:
      CheckVolume(Input);
      break;
    case 1:
      CheckLoneFile(Input);
      break;
    case 2:
      CheckSectionStream(Input);
      break;
    case 3:
      CheckDepexBytes(Input);
      break;
    case 4:
      CheckDepexText(std::string_view(reinterpret_cast<const char *>(Input.data()), Input.size()));
      break;
    case 5:
      CheckDepexText(AssembledText(Input));
      break;
    case 6:
      CheckBuiltHeader(Input);
      break;
    default:
      CheckDamagedDriverVolume(Input);
      break;
  }
  return 0;
}
