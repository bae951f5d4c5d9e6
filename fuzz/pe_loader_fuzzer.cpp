// The PE32+ loader on damaged images: it refuses with a reason that names
// the image, or maps it, and never reads or writes outside the file or the
// mapping (the sanitizers watch) nor leaves the MMIO window taken.
//
// Input: laid over a small well-formed driver image built here, so that
// the empty input already loads and every mutation damages a real image.
// The first two bytes (little-endian) cut the file to that length when not
// zero; every following byte is XORed into the image from its start, and
// bytes past its end extend it.
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "fuzz_common.h"
#include "host/image/pe_format.h"
#include "host/image/pe_image.h"

namespace {

using sim::PeSectionHeader;

constexpr uint32_t kFileAlignment = 0x200;
constexpr uint32_t kSectionAlignment = 0x1000;
constexpr uint64_t kImageBase = 0x140000000;
constexpr uint32_t kTextRva = 0x1000;
constexpr uint32_t kRelocRva = 0x2000;
constexpr uint32_t kTextOffset = 0x200;
constexpr uint32_t kRelocOffset = 0x400;
constexpr size_t kDirectories = 16;

template <typename Record>
void Put(std::vector<uint8_t> &File, size_t Offset, const Record &Value) {
  memcpy(File.data() + Offset, &Value, sizeof(Value));
}

// Headers, a .text section whose entry point returns and which holds one
// absolute address, and a .reloc section with the DIR64 fixup for it.
std::vector<uint8_t> Template() {
  std::vector<uint8_t> File(0x600, 0);
  sim::PeDosHeader Dos{};
  Dos.Magic = sim::kDosMagic;
  Dos.PeHeaderOffset = sizeof(Dos);
  Put(File, 0, Dos);

  sim::PeHeader Pe{};
  Pe.Signature = sim::kPeSignature;
  Pe.File.Machine = sim::kMachineX64;
  Pe.File.NumberOfSections = 2;
  Pe.File.SizeOfOptionalHeader =
      sizeof(sim::Pe32PlusOptionalHeader) + kDirectories * sizeof(sim::PeDataDirectory);
  Pe.File.Characteristics = 0x22;  // executable, large-address aware
  Put(File, sizeof(Dos), Pe);

  sim::Pe32PlusOptionalHeader Optional{};
  Optional.Magic = sim::kPe32PlusMagic;
  Optional.AddressOfEntryPoint = kTextRva;
  Optional.ImageBase = kImageBase;
  Optional.SectionAlignment = kSectionAlignment;
  Optional.FileAlignment = kFileAlignment;
  Optional.SizeOfImage = 0x3000;
  Optional.SizeOfHeaders = kTextOffset;
  Optional.Subsystem = sim::kSubsystemBootServiceDriver;
  Optional.NumberOfRvaAndSizes = kDirectories;
  const size_t OptionalOffset = sizeof(Dos) + sizeof(Pe);
  Put(File, OptionalOffset, Optional);
  const size_t DirectoryOffset = OptionalOffset + sizeof(Optional);
  Put(File, DirectoryOffset + sim::kBaseRelocationDirectory * sizeof(sim::PeDataDirectory),
      sim::PeDataDirectory{kRelocRva, 12});

  const size_t SectionTable = DirectoryOffset + kDirectories * sizeof(sim::PeDataDirectory);
  PeSectionHeader Text{};
  memcpy(Text.Name, ".text", 5);
  Text.VirtualSize = 0x10;
  Text.VirtualAddress = kTextRva;
  Text.SizeOfRawData = kFileAlignment;
  Text.PointerToRawData = kTextOffset;
  Text.Characteristics = 0x20 | sim::kSectionMemExecute | sim::kSectionMemRead;
  Put(File, SectionTable, Text);
  PeSectionHeader Reloc{};
  memcpy(Reloc.Name, ".reloc", 6);
  Reloc.VirtualSize = 12;
  Reloc.VirtualAddress = kRelocRva;
  Reloc.SizeOfRawData = kFileAlignment;
  Reloc.PointerToRawData = kRelocOffset;
  Reloc.Characteristics = 0x40 | 0x02000000 | sim::kSectionMemRead;  // data, discardable
  Put(File, SectionTable + sizeof(PeSectionHeader), Reloc);

  File[kTextOffset] = 0xC3;  // ret
  Put(File, kTextOffset + 8, kImageBase + kTextRva);
  Put(File, kRelocOffset, sim::PeBaseRelocationBlock{kTextRva, 12});
  Put(File, kRelocOffset + 8, static_cast<uint16_t>(sim::kRelocationDir64 << 12 | 8));
  return File;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  static const std::vector<uint8_t> kTemplate = Template();
  std::vector<uint8_t> File = kTemplate;
  size_t Cut = 0;
  if (Size >= 2) {
    Cut = static_cast<size_t>(Data[0] | (Data[1] << 8));
    Data += 2;
    Size -= 2;
  }
  if (Size > File.size()) {
    File.resize(Size, 0);
  }
  for (size_t Index = 0; Index < Size; Index++) {
    File[Index] ^= Data[Index];
  }
  if (Cut != 0 && Cut < File.size()) {
    File.resize(Cut);
  }

  sim::SimMmioBus Bus;
  pi::Expected<std::unique_ptr<sim::PeImage>> Loaded =
      sim::PeImage::LoadFromMemory(File, "fuzzed", Bus);
  if (!Loaded) {
    const std::string &Error = Loaded.Error().Message;
    FUZZ_CHECK(Error.rfind("fuzzed: ", 0) == 0 && Error.size() > 8,
               "refused without a reason: " + Error);
  } else {
    std::unique_ptr<sim::PeImage> Image = std::move(Loaded).Take();
    FUZZ_CHECK(Image != nullptr, "loaded without an image");
    FUZZ_CHECK(reinterpret_cast<uintptr_t>(Image->Base()) % kSectionAlignment == 0, "");
    FUZZ_CHECK(Image->Size() != 0 && Image->Size() % kSectionAlignment == 0, "");
    FUZZ_CHECK(memcmp(Image->Base(), File.data(), sizeof(sim::PeDosHeader)) == 0,
               "the headers are not mapped as they are in the file");
    Image.reset();
  }
  // Whatever happened, the window is free again for the next image.
  pi::Expected<std::unique_ptr<sim::PeImage>> Next =
      sim::PeImage::LoadFromMemory(kTemplate, "template", Bus);
  FUZZ_CHECK(Next.Ok(), Next.Error().Message);
  return 0;
}
