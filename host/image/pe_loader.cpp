// Loads a PE32+ EFI boot service driver into this process: the layout rules
// of the Microsoft PE/COFF format as UEFI uses it
// (machine x64, optional header magic 0x20B, subsystem 11), with DIR64 base
// relocations applied for wherever the image lands.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <type_traits>
#include <utility>
#include <vector>

#include "host/hardware/cleared_call.h"
#include "host/hardware/mmio_trap.h"
#include "host/image/image_guard.h"
#include "host/image/link_map.h"
#include "host/image/pe_format.h"
#include "host/image/pe_image.h"
#include "host/image/stop_report.h"
#include "host/pi/value_text.h"
#include "uefi/status.h"

namespace sim {

namespace {

// A driver image larger than this is not one of ours; refusing it keeps a
// corrupt SizeOfImage from asking for gigabytes. A file cannot hold a larger
// image either, so reading one stops there.
constexpr uint64_t kMaxImageSize = 64ull << 20;
constexpr uint64_t kMaxFileSize = kMaxImageSize;

struct Section {
  char Name[9];
  uint64_t VirtualAddress;
  uint64_t VirtualSize;
  uint64_t RawSize;
  uint64_t RawOffset;
  uint32_t Characteristics;
};

// A record of the file at Bytes; callers check first that it lies inside.
template <typename Record>
Record ReadRecord(const uint8_t *Bytes) {
  static_assert(std::is_trivially_copyable_v<Record>);
  Record Value;
  memcpy(&Value, Bytes, sizeof(Value));
  return Value;
}

uint64_t RoundUp(uint64_t Value, uint64_t Alignment) {
  return (Value + Alignment - 1) / Alignment * Alignment;
}

int Protection(uint32_t Characteristics) {
  int Flags = PROT_NONE;
  if ((Characteristics & kSectionMemRead) != 0) {
    Flags |= PROT_READ;
  }
  if ((Characteristics & kSectionMemWrite) != 0) {
    Flags |= PROT_WRITE;
  }
  if ((Characteristics & kSectionMemExecute) != 0) {
    Flags |= PROT_EXEC;
  }
  return Flags;
}

std::optional<ImageStopReport> gStopReport;

class LoadedImage final : public PeImage {
 public:
  LoadedImage(uint8_t *Base, size_t Length, uint64_t Entry, std::unique_ptr<MmioTrap> Armed,
              std::string Map)
      : Mapping(Base),
        MappedLength(Length),
        EntryRva(Entry),
        Trap(std::move(Armed)),
        MapPath(std::move(Map)) {}

  ~LoadedImage() override {
    Trap.reset();
    munmap(Mapping, MappedLength);
  }

  EFI_STATUS RunEntryPoint(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable) override {
    const void *Entry = Mapping + EntryRva;
    EFI_STATUS Status = EFI_ABORTED;
    return RunGuarded([&] { Status = CallCleared(Entry, ImageHandle, SystemTable); }) ? Status
                                                                                      : EFI_ABORTED;
  }

  bool RunGuarded(const std::function<void()> &Call) override {
    const auto Start = reinterpret_cast<uintptr_t>(Mapping);
    std::optional<ImageStop> Stop = ImageGuard::Run(Start, MappedLength, Call);
    if (!Stop) {
      return true;
    }
    // Read only now: a run that is not stopped never needs it.
    const std::optional<LinkMap> Map = LinkMap::Read(MapPath);
    gStopReport = ReportStop(*Stop, Start, MappedLength, Map ? &*Map : nullptr);
    return false;
  }

  const uint8_t *Base() const override { return Mapping; }
  size_t Size() const override { return MappedLength; }
  const std::string &LinkMapPath() const override { return MapPath; }

 private:
  uint8_t *Mapping;
  size_t MappedLength;
  uint64_t EntryRva;
  std::unique_ptr<MmioTrap> Trap;
  std::string MapPath;
};

// Everything about the file that can be checked before anything is mapped.
struct ParsedImage {
  uint64_t ImageBase = 0;
  uint64_t SizeOfImage = 0;
  uint64_t SizeOfHeaders = 0;
  uint64_t EntryRva = 0;
  uint64_t RelocationRva = 0;
  uint64_t RelocationSize = 0;
  std::vector<Section> Sections;
};

// A data directory is read from the mapped image, where whatever a section's
// file data does not cover is zeros: a directory running into those zeros
// would be read as padding, not refused. So each one must lie in the file
// data and the virtual size of the section that holds its start.
pi::Expected<pi::Done> DirectoryInOneSection(const ParsedImage &Image, const std::string &What,
                                             uint64_t Rva, uint64_t Size) {
  const std::string Directory =
      "the " + What + " directory (" + pi::HexNumber(Rva) + ", " + pi::HexNumber(Size) + " bytes)";
  for (const Section &Entry : Image.Sections) {
    if (Rva < Entry.VirtualAddress || Rva - Entry.VirtualAddress >= Entry.VirtualSize) {
      continue;
    }
    const uint64_t Backed = std::min(Entry.VirtualSize, Entry.RawSize);
    if (Rva - Entry.VirtualAddress + Size > Backed) {
      return pi::Error{.Message = Directory +
                                  " runs past the file data or the virtual size of section " +
                                  std::string(Entry.Name)};
    }
    return pi::Done{};
  }
  return pi::Error{.Message = Directory + " lies in no section"};
}

pi::Expected<ParsedImage> ParseHeaders(const std::vector<uint8_t> &File) {
  ParsedImage Image;
  const uint64_t FileSize = File.size();
  const uint8_t *Bytes = File.data();
  if (FileSize > kMaxFileSize) {
    return pi::Error{.Message = "the file is larger than " + std::to_string(kMaxFileSize >> 20) +
                                " MiB: not a driver image"};
  }
  if (FileSize < sizeof(PeDosHeader)) {
    return pi::Error{.Message = "truncated: the file is smaller than a DOS header"};
  }
  const auto Dos = ReadRecord<PeDosHeader>(Bytes);
  if (Dos.Magic != kDosMagic) {
    return pi::Error{.Message = "not a PE image: no MZ signature"};
  }
  const uint64_t PeOffset = Dos.PeHeaderOffset;
  if (PeOffset + sizeof(PeHeader) > FileSize) {
    return pi::Error{.Message = "truncated: the PE header at " + pi::HexNumber(PeOffset) +
                                " lies past the end of the file"};
  }
  const auto Pe = ReadRecord<PeHeader>(Bytes + PeOffset);
  if (Pe.Signature != kPeSignature) {
    return pi::Error{.Message = "not a PE image: no PE signature at " + pi::HexNumber(PeOffset)};
  }
  const uint64_t SectionCount = Pe.File.NumberOfSections;
  const uint64_t OptionalSize = Pe.File.SizeOfOptionalHeader;
  if (Pe.File.Machine != kMachineX64) {
    return pi::Error{.Message = "wrong machine " + pi::HexNumber(Pe.File.Machine) +
                                ": not an x86-64 image"};
  }
  const uint64_t OptionalOffset = PeOffset + sizeof(PeHeader);
  if (OptionalSize < sizeof(uint16_t) || OptionalOffset + OptionalSize > FileSize) {
    return pi::Error{.Message = "truncated: the optional header lies past the end of the file"};
  }
  const uint8_t *Optional = Bytes + OptionalOffset;
  // The magic says which optional header this is, so it is read before the
  // size of the PE32+ header is known to fit.
  const auto Magic = ReadRecord<uint16_t>(Optional + offsetof(Pe32PlusOptionalHeader, Magic));
  if (Magic != kPe32PlusMagic) {
    return pi::Error{.Message = "wrong optional header magic " + pi::HexNumber(Magic) +
                                ": not a PE32+ image"};
  }
  if (OptionalSize < sizeof(Pe32PlusOptionalHeader)) {
    return pi::Error{.Message = "truncated: the optional header is " +
                                std::to_string(OptionalSize) + " bytes"};
  }
  const auto Header = ReadRecord<Pe32PlusOptionalHeader>(Optional);
  if (Header.Subsystem != kSubsystemBootServiceDriver) {
    return pi::Error{.Message = "wrong subsystem " + std::to_string(Header.Subsystem) +
                                ": not an EFI boot service driver"};
  }
  Image.EntryRva = Header.AddressOfEntryPoint;
  Image.ImageBase = Header.ImageBase;
  const uint64_t SectionAlignment = Header.SectionAlignment;
  Image.SizeOfImage = Header.SizeOfImage;
  Image.SizeOfHeaders = Header.SizeOfHeaders;
  const uint64_t DirectoryCount = Header.NumberOfRvaAndSizes;
  if (OptionalSize < sizeof(Pe32PlusOptionalHeader) + DirectoryCount * sizeof(PeDataDirectory)) {
    return pi::Error{.Message = "truncated: the optional header cannot hold its " +
                                std::to_string(DirectoryCount) + " data directories"};
  }
  if (DirectoryCount > kBaseRelocationDirectory) {
    const auto Directory =
        ReadRecord<PeDataDirectory>(Optional + sizeof(Pe32PlusOptionalHeader) +
                                    kBaseRelocationDirectory * sizeof(PeDataDirectory));
    Image.RelocationRva = Directory.VirtualAddress;
    Image.RelocationSize = Directory.Size;
  }

  const uint64_t PageSize = static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
  if (SectionAlignment == 0 || SectionAlignment % PageSize != 0) {
    return pi::Error{.Message =
                         "section alignment " + pi::HexNumber(SectionAlignment) +
                         " is not a multiple of the page size; sections cannot be protected"};
  }
  if (Image.SizeOfImage == 0 || Image.SizeOfImage > kMaxImageSize) {
    return pi::Error{.Message = "implausible SizeOfImage " + pi::HexNumber(Image.SizeOfImage)};
  }
  const uint64_t SectionTableOffset = OptionalOffset + OptionalSize;
  const uint64_t SectionTableEnd = SectionTableOffset + SectionCount * sizeof(PeSectionHeader);
  if (SectionTableEnd > FileSize) {
    return pi::Error{.Message = "truncated: the section table lies past the end of the file"};
  }
  if (Image.SizeOfHeaders < SectionTableEnd || Image.SizeOfHeaders > FileSize ||
      Image.SizeOfHeaders > Image.SizeOfImage) {
    return pi::Error{.Message = "SizeOfHeaders " + pi::HexNumber(Image.SizeOfHeaders) +
                                " does not cover the headers or exceeds the file or image"};
  }

  for (uint64_t Index = 0; Index < SectionCount; Index++) {
    const auto Record =
        ReadRecord<PeSectionHeader>(Bytes + SectionTableOffset + Index * sizeof(PeSectionHeader));
    Section Entry{};
    memcpy(Entry.Name, Record.Name, sizeof(Record.Name));
    Entry.VirtualSize = Record.VirtualSize;
    Entry.VirtualAddress = Record.VirtualAddress;
    Entry.RawSize = Record.SizeOfRawData;
    Entry.RawOffset = Record.PointerToRawData;
    Entry.Characteristics = Record.Characteristics;
    if (Entry.VirtualSize == 0) {
      Entry.VirtualSize = Entry.RawSize;
    }
    const std::string Name = "section " + std::string(Entry.Name);
    if (Entry.VirtualAddress % SectionAlignment != 0 ||
        Entry.VirtualAddress < RoundUp(Image.SizeOfHeaders, SectionAlignment)) {
      return pi::Error{.Message = Name + " at " + pi::HexNumber(Entry.VirtualAddress) +
                                  " is misaligned or overlaps the headers"};
    }
    if (Entry.VirtualAddress + Entry.VirtualSize > Image.SizeOfImage) {
      return pi::Error{.Message = Name + " lies outside the image (ends at " +
                                  pi::HexNumber(Entry.VirtualAddress + Entry.VirtualSize) + ")"};
    }
    if (Entry.RawSize != 0 && Entry.RawOffset + Entry.RawSize > FileSize) {
      return pi::Error{.Message =
                           "truncated: the data of " + Name + " lies past the end of the file"};
    }
    if (!Image.Sections.empty()) {
      const Section &Last = Image.Sections.back();
      if (Entry.VirtualAddress <
          RoundUp(Last.VirtualAddress + Last.VirtualSize, SectionAlignment)) {
        return pi::Error{.Message = Name + " overlaps the section before it"};
      }
    }
    Image.Sections.push_back(Entry);
  }

  bool EntryExecutable = false;
  for (const Section &Entry : Image.Sections) {
    if (Image.EntryRva >= Entry.VirtualAddress &&
        Image.EntryRva < Entry.VirtualAddress + Entry.VirtualSize &&
        (Entry.Characteristics & kSectionMemExecute) != 0) {
      EntryExecutable = true;
    }
  }
  if (!EntryExecutable) {
    return pi::Error{.Message = "the entry point " + pi::HexNumber(Image.EntryRva) +
                                " is not in an executable section"};
  }
  if (Image.RelocationSize != 0 && Image.RelocationRva + Image.RelocationSize > Image.SizeOfImage) {
    return pi::Error{.Message = "the base relocation directory lies outside the image"};
  }
  if (Image.RelocationSize != 0) {
    if (pi::Expected<pi::Done> Fits = DirectoryInOneSection(
            Image, "base relocation", Image.RelocationRva, Image.RelocationSize);
        !Fits) {
      return Fits.Error();
    }
  }
  return Image;
}

// A fixup belongs to a section's contents: one that would patch the headers,
// a gap between sections or across a section's end is not a relocation of
// anything the image holds.
bool InOneSection(const ParsedImage &Image, uint64_t Rva, uint64_t Size) {
  return std::any_of(Image.Sections.begin(), Image.Sections.end(), [&](const Section &Entry) {
    return Rva >= Entry.VirtualAddress && Rva - Entry.VirtualAddress + Size <= Entry.VirtualSize;
  });
}

pi::Expected<pi::Done> ApplyRelocations(uint8_t *Base, const ParsedImage &Image) {
  const uint64_t Delta = reinterpret_cast<uint64_t>(Base) - Image.ImageBase;
  if (Image.RelocationSize == 0) {
    if (Delta != 0) {
      return pi::Error{.Message = "the image has no base relocations and cannot be moved from " +
                                  pi::HexNumber(Image.ImageBase)};
    }
    return pi::Done{};
  }
  uint64_t Offset = 0;
  while (Offset < Image.RelocationSize) {
    if (Image.RelocationSize - Offset < sizeof(PeBaseRelocationBlock)) {
      return pi::Error{.Message =
                           "a base relocation block header is cut off at the directory's end"};
    }
    const uint8_t *Block = Base + Image.RelocationRva + Offset;
    const auto Header = ReadRecord<PeBaseRelocationBlock>(Block);
    const uint64_t PageRva = Header.PageRva;
    const uint64_t BlockSize = Header.BlockSize;
    if (BlockSize < sizeof(PeBaseRelocationBlock) || BlockSize % sizeof(PeRelocationEntry) != 0 ||
        BlockSize > Image.RelocationSize - Offset) {
      return pi::Error{.Message = "base relocation block at " +
                                  pi::HexNumber(Image.RelocationRva + Offset) + " has size " +
                                  pi::HexNumber(BlockSize) + ", out of range"};
    }
    for (uint64_t Entry = sizeof(PeBaseRelocationBlock); Entry < BlockSize;
         Entry += sizeof(PeRelocationEntry)) {
      const auto Word = ReadRecord<PeRelocationEntry>(Block + Entry);
      const unsigned Type = RelocationType(Word);
      const uint64_t Target = PageRva + RelocationOffset(Word);
      if (Type == kRelocationAbsolute) {
        continue;
      }
      if (Type != kRelocationDir64) {
        return pi::Error{.Message = "unsupported base relocation type " + std::to_string(Type) +
                                    " at " + pi::HexNumber(Target)};
      }
      if (Target + 8 > Image.SizeOfImage) {
        return pi::Error{.Message = "base relocation target " + pi::HexNumber(Target) +
                                    " lies outside the image"};
      }
      if (!InOneSection(Image, Target, 8)) {
        return pi::Error{.Message = "base relocation target " + pi::HexNumber(Target) +
                                    " lies outside every section"};
      }
      uint64_t Value;
      memcpy(&Value, Base + Target, sizeof(Value));
      Value += Delta;
      memcpy(Base + Target, &Value, sizeof(Value));
    }
    Offset += BlockSize;
  }
  return pi::Done{};
}

pi::Expected<pi::Done> ProtectSections(uint8_t *Base, size_t Length, const ParsedImage &Image) {
  const uint64_t PageSize = static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
  // Headers and any gaps stay readable, as a loader that maps the whole
  // image leaves them.
  if (mprotect(Base, Length, PROT_READ) != 0) {
    return pi::Error{.Message = std::string("mprotect of the image failed: ") + strerror(errno)};
  }
  for (const Section &Entry : Image.Sections) {
    const uint64_t Size = RoundUp(Entry.VirtualSize, PageSize);
    if (Size == 0) {
      continue;
    }
    if (mprotect(Base + Entry.VirtualAddress, Size, Protection(Entry.Characteristics)) != 0) {
      return pi::Error{.Message = "mprotect of section " + std::string(Entry.Name) +
                                  " failed: " + strerror(errno)};
    }
  }
  return pi::Done{};
}

}  // namespace

pi::Expected<std::unique_ptr<PeImage>> PeImage::Load(const std::string &Path, SimMmioBus &Bus) {
  std::ifstream Stream(Path, std::ios::binary);
  if (!Stream) {
    return pi::Error{.Message = "cannot open " + Path};
  }
  // Reading stops once past the largest file accepted, so that a device or
  // a huge file is refused by its size instead of filling memory.
  std::vector<uint8_t> File;
  std::vector<char> Chunk(1 << 16);
  while (File.size() <= kMaxFileSize && Stream) {
    Stream.read(Chunk.data(), static_cast<std::streamsize>(Chunk.size()));
    File.insert(File.end(), Chunk.begin(), Chunk.begin() + Stream.gcount());
  }
  return LoadFromMemory(File, Path, Bus);
}

namespace {

// Where an image is mapped when that space is free: low in the address space,
// far from the host's program, heap, libraries and stacks, so that a pointer
// a damaged image makes from its own address (a relocation applied twice, at
// the wrong place) lands in unmapped space and faults, to be reported,
// instead of writing over the host. Elsewhere when taken (another image).
constexpr uintptr_t kImageSpace = 0x10000000;

void *MapImageSpace(size_t Length) {
  void *Mapping = mmap(reinterpret_cast<void *>(kImageSpace), Length, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
  if (Mapping != MAP_FAILED && Mapping != reinterpret_cast<void *>(kImageSpace)) {
    munmap(Mapping, Length);  // a kernel that takes the address as a hint only
    Mapping = MAP_FAILED;
  }
  if (Mapping == MAP_FAILED) {
    Mapping = mmap(nullptr, Length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  }
  return Mapping;
}

}  // namespace

pi::Expected<std::unique_ptr<PeImage>> PeImage::LoadFromMemory(const std::vector<uint8_t> &File,
                                                               const std::string &Path,
                                                               SimMmioBus &Bus) {
  pi::Expected<ParsedImage> Parsed = ParseHeaders(File);
  if (!Parsed) {
    return pi::Error{.Message = Path + ": " + Parsed.Error().Message};
  }
  const ParsedImage &Image = *Parsed;

  const uint64_t PageSize = static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
  const size_t Length = RoundUp(Image.SizeOfImage, PageSize);
  void *Mapping = MapImageSpace(Length);
  if (Mapping == MAP_FAILED) {
    return pi::Error{.Message = Path + ": cannot map " + std::to_string(Length) +
                                " bytes: " + strerror(errno)};
  }
  auto *Base = static_cast<uint8_t *>(Mapping);
  memcpy(Base, File.data(), Image.SizeOfHeaders);
  for (const Section &Entry : Image.Sections) {
    const uint64_t Copy = std::min(Entry.RawSize, Entry.VirtualSize);
    if (Copy != 0) {
      memcpy(Base + Entry.VirtualAddress, File.data() + Entry.RawOffset, Copy);
    }
  }
  pi::Expected<pi::Done> Placed = ApplyRelocations(Base, Image);
  if (Placed) {
    Placed = ProtectSections(Base, Length, Image);
  }
  if (!Placed) {
    munmap(Mapping, Length);
    return pi::Error{.Message = Path + ": " + Placed.Error().Message};
  }
  pi::Expected<std::unique_ptr<MmioTrap>> Trap = MmioTrap::Arm(Bus);
  if (!Trap) {
    munmap(Mapping, Length);
    return pi::Error{.Message = Path + ": " + Trap.Error().Message};
  }
  return std::unique_ptr<PeImage>(
      std::make_unique<LoadedImage>(Base, Length, Image.EntryRva, std::move(Trap).Take(),
                                    std::filesystem::path(Path).replace_extension(".map")));
}

std::optional<ImageStopReport> PeImage::TakeStop() {
  return std::exchange(gStopReport, std::nullopt);
}

}  // namespace sim
