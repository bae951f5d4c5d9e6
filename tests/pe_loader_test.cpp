// The PE32+ loader: the built driver image loads, lands relocated and
// protected, and runs; damaged copies of it are refused with a reason and
// without a crash, or load and run to a report.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "host/firmware/sim_firmware.h"
#include "host/image/image_guard.h"
#include "host/image/pe_image.h"
#include "host/scenario/scenario.h"

// Checks a PE32+ loader and the image it maps, in steps from undamaged headers to random damage.
// Layout reads the header offsets of the undamaged image once, and the tests use it both to work
// out what a mapping should hold and to find the bytes to damage. A damaged copy goes from a byte
// vector, through a temporary file or straight from memory, to the loader, and the test then looks
// at the null result and the error text or at the mapping. A loaded image holds a window that a
// second load cannot take, so a test must release one image before it loads the next. Randomly
// damaged images that still load are booted in a forked child, whose exit code carries the ending
// back.
extern "C" EFI_STATUS EFIAPI DriverEntry(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable);

namespace {

using Bytes = std::vector<uint8_t>;

// The first source that is set wins: the full path, then a path relative to the binary directory,
// then one relative to the working directory. The result is not checked for existence here; SetUp
// does that by reading it.
std::string ImagePath() {
  if (const char *Override = std::getenv("QUENLAR_EFI_IMAGE")) {
    return Override;
  }
  if (const char *Bin = std::getenv("QUENLAR_BIN_DIR")) {
    return std::string(Bin) + "/../efi/QuenlarSbDxe.efi";
  }
  return "build/efi/QuenlarSbDxe.efi";
}

// A file that cannot be opened gives an empty vector rather than an error, which is what SetUp
// tests for.
Bytes ReadFile(const std::string &Path) {
  std::ifstream Stream(Path, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(Stream)), std::istreambuf_iterator<char>());
}

// Copies through memcpy because header fields and relocation words need not be aligned for their
// type. The bytes are taken in host order, which matches the little-endian format on x86. There is
// no bounds check, so the caller must know that Offset + 4 lies within the file.
uint32_t Get32(const Bytes &File, size_t Offset) {
  uint32_t Value;
  memcpy(&Value, File.data() + Offset, sizeof(Value));
  return Value;
}
uint16_t Get16(const Bytes &File, size_t Offset) {
  uint16_t Value;
  memcpy(&Value, File.data() + Offset, sizeof(Value));
  return Value;
}
void Put32(Bytes &File, size_t Offset, uint32_t Value) {
  memcpy(File.data() + Offset, &Value, sizeof(Value));
}
void Put16(Bytes &File, size_t Offset, uint16_t Value) {
  memcpy(File.data() + Offset, &Value, sizeof(Value));
}

// Where the fields that the mutations touch sit in the real image, read
// from its headers (PE/COFF: DOS header, "PE\0\0", 20-byte file header,
// PE32+ optional header with data directories at 112, 40-byte sections).
struct Layout {
  // This and the next two are file offsets, not RVAs. FileHeader points just past the four
  // signature bytes.
  size_t FileHeader;
  size_t Optional;
  size_t SectionTable;
  unsigned SectionCount;
  uint32_t SizeOfImage;
  uint64_t ImageBase;
  // An RVA, as the data directory gives it; it has to go through FileOffset before it can index
  // the file.
  uint32_t RelocationRva;
  uint32_t RelocationSize;

  // Needs a file with complete headers, since nothing is checked while reading; the tests pass the
  // undamaged image. The steps depend on each other: the dword at 0x3C leads to the signature, the
  // file header follows it, and the optional header's own size field, at offset 16 of the file
  // header, gives the start of the section table.
  explicit Layout(const Bytes &File) {
    FileHeader = Get32(File, 0x3C) + 4;
    Optional = FileHeader + 20;
    SectionTable = Optional + Get16(File, FileHeader + 16);
    SectionCount = Get16(File, FileHeader + 2);
    SizeOfImage = Get32(File, Optional + 56);
    memcpy(&ImageBase, File.data() + Optional + 24, sizeof(ImageBase));
    // Data directory 5 is the base relocation table. Each entry is 8 bytes, RVA then size, so it
    // starts at 112 + 40 = 152 in the optional header and its size is at 156.
    RelocationRva = Get32(File, Optional + 112 + 5 * 8);
    RelocationSize = Get32(File, Optional + 112 + 5 * 8 + 4);
  }

  size_t Section(unsigned Index) const { return SectionTable + Index * 40; }
  std::string SectionName(const Bytes &File, unsigned Index) const {
    // A section name fills 8 bytes and has no terminating zero when it uses them all, so the
    // length is capped at 8.
    return std::string(reinterpret_cast<const char *>(File.data() + Section(Index)),
                       strnlen(reinterpret_cast<const char *>(File.data() + Section(Index)), 8));
  }

  // File offset of an RVA inside a section's raw data.
  size_t FileOffset(const Bytes &File, uint32_t Rva) const {
    // Compares against the raw size, because only that part of a section exists in the file. With
    // a section at RVA 0x1000 whose data starts at file offset 0x400, RVA 0x1010 gives 0x410.
    for (unsigned Index = 0; Index < SectionCount; Index++) {
      uint32_t Va = Get32(File, Section(Index) + 12);
      uint32_t Raw = Get32(File, Section(Index) + 16);
      if (Rva >= Va && Rva < Va + Raw) {
        return Get32(File, Section(Index) + 20) + (Rva - Va);
      }
    }
    // Records a test failure but does not stop the caller, which goes on with offset 0.
    ADD_FAILURE() << "RVA " << Rva << " has no file data";
    return 0;
  }

  unsigned LastSection() const { return SectionCount - 1; }

  // The section whose virtual range holds an RVA.
  unsigned SectionAt(const Bytes &File, uint32_t Rva) const {
    for (unsigned Index = 0; Index < SectionCount; Index++) {
      uint32_t Va = Get32(File, Section(Index) + 12);
      // Uses the virtual size at offset 8, unlike FileOffset, which uses the raw size at 16. The
      // two can differ, so an RVA may be in a section and still have no file data.
      if (Rva >= Va && Rva < Va + Get32(File, Section(Index) + 8)) {
        return Index;
      }
    }
    ADD_FAILURE() << "RVA " << Rva << " is in no section";
    return 0;
  }
};

class PeLoaderTest : public ::testing::Test {
 protected:
  // The skip keeps the test body from running, so the bodies can rely on a non-empty Original when
  // they build a Layout from it.
  void SetUp() override {
    Path = ImagePath();
    Original = ReadFile(Path);
    if (Original.empty()) {
      GTEST_SKIP() << "the PE image is not built in this configuration (" << Path << ")";
    }
  }

  // The process id in the name keeps test processes that run at the same time from overwriting
  // each other's copies. The stream is closed on return, so the data is complete when the loader
  // opens the file. The caller removes the copy.
  std::string WriteCopy(const Bytes &File, const std::string &Name) {
    std::string Copy = ::testing::TempDir() + "pe_loader_" + std::to_string(getpid()) + "_" + Name;
    std::ofstream Stream(Copy, std::ios::binary | std::ios::trunc);
    Stream.write(reinterpret_cast<const char *>(File.data()),
                 static_cast<std::streamsize>(File.size()));
    return Copy;
  }

  std::string Path;
  Bytes Original;
  // A fixture member, so it outlives the images that a test body holds in local variables.
  sim::SimMmioBus Bus;
};

TEST_F(PeLoaderTest, RealImageHasTheHeadersOfAnEfiBootServiceDriver) {
  Layout Image(Original);
  EXPECT_EQ(Get16(Original, 0), 0x5A4D);
  // FileHeader lies past the signature, so four bytes back is the signature itself, "PE" and two
  // zeros read as a little-endian dword.
  EXPECT_EQ(Get32(Original, Image.FileHeader - 4), 0x00004550u);
  EXPECT_EQ(Get16(Original, Image.FileHeader), 0x8664);
  EXPECT_EQ(Get16(Original, Image.Optional), 0x20B);
  // The subsystem field; 11 is the EFI boot service driver.
  EXPECT_EQ(Get16(Original, Image.Optional + 68), 11);
  EXPECT_NE(Image.RelocationSize, 0u) << "the image must be relocatable";
}

TEST_F(PeLoaderTest, MapsTheImageWithItsRelocationsApplied) {
  auto Result = sim::PeImage::Load(Path, Bus);
  ASSERT_TRUE(Result.Ok()) << Result.Error().Message;
  const std::unique_ptr<sim::PeImage> Loaded = std::move(Result).Take();
  ASSERT_NE(Loaded, nullptr);
  Layout Image(Original);
  const uint64_t Delta = reinterpret_cast<uint64_t>(Loaded->Base()) - Image.ImageBase;
  ASSERT_NE(Delta, 0u) << "mapped at the preferred base; relocation would go untested";
  EXPECT_EQ(Loaded->Size() % 4096, 0u);
  EXPECT_GE(Loaded->Size(), Image.SizeOfImage);

  // Every DIR64 target holds the linked value moved by the load delta; all
  // other bytes of each section hold the file's bytes.
  const size_t Directory = Image.FileOffset(Original, Image.RelocationRva);
  size_t Dir64Count = 0;
  for (size_t Offset = 0; Offset < Image.RelocationSize;) {
    uint32_t Page = Get32(Original, Directory + Offset);
    uint32_t Size = Get32(Original, Directory + Offset + 4);
    ASSERT_GE(Size, 8u);
    for (size_t Entry = 8; Entry < Size; Entry += 2) {
      uint16_t Word = Get16(Original, Directory + Offset + Entry);
      if (Word >> 12 == 0) {
        continue;
      }
      ASSERT_EQ(Word >> 12, 10) << "the linker emitted a relocation other than DIR64";
      uint32_t Target = Page + (Word & 0xFFF);
      uint64_t Linked;
      uint64_t Mapped;
      memcpy(&Linked, Original.data() + Image.FileOffset(Original, Target), 8);
      memcpy(&Mapped, Loaded->Base() + Target, 8);
      EXPECT_EQ(Mapped, Linked + Delta) << "at RVA " << Target;
      Dir64Count++;
    }
    Offset += Size;
  }
  EXPECT_GT(Dir64Count, 0u);
  EXPECT_EQ(memcmp(Loaded->Base(), Original.data(), 0x40), 0) << "headers are mapped too";
}

TEST_F(PeLoaderTest, SectionsGetTheProtectionTheirFlagsAsk) {
  auto Result = sim::PeImage::Load(Path, Bus);
  ASSERT_TRUE(Result.Ok()) << Result.Error().Message;
  const std::unique_ptr<sim::PeImage> Loaded = std::move(Result).Take();
  ASSERT_NE(Loaded, nullptr);
  Layout Image(Original);

  std::ifstream Maps("/proc/self/maps");
  std::vector<std::pair<std::pair<uint64_t, uint64_t>, std::string>> Regions;
  for (std::string Line; std::getline(Maps, Line);) {
    std::istringstream Fields(Line);
    std::string Range;
    std::string Perms;
    Fields >> Range >> Perms;
    size_t Dash = Range.find('-');
    Regions.push_back({{std::stoull(Range.substr(0, Dash), nullptr, 16),
                        std::stoull(Range.substr(Dash + 1), nullptr, 16)},
                       Perms.substr(0, 3)});
  }
  auto PermsAt = [&](uint64_t Address) {
    for (const auto &[Range, Perms] : Regions) {
      if (Address >= Range.first && Address < Range.second) {
        return Perms;
      }
    }
    return std::string("unmapped");
  };

  const uint64_t Base = reinterpret_cast<uint64_t>(Loaded->Base());
  EXPECT_EQ(PermsAt(Base), "r--") << "headers";
  for (unsigned Index = 0; Index < Image.SectionCount; Index++) {
    uint32_t Flags = Get32(Original, Image.Section(Index) + 36);
    std::string Expected;
    Expected += (Flags & 0x40000000) ? 'r' : '-';
    Expected += (Flags & 0x80000000) ? 'w' : '-';
    Expected += (Flags & 0x20000000) ? 'x' : '-';
    uint32_t Va = Get32(Original, Image.Section(Index) + 12);
    EXPECT_EQ(PermsAt(Base + Va), Expected) << Image.SectionName(Original, Index);
    if (Image.SectionName(Original, Index) == ".text") {
      EXPECT_EQ(Expected, "r-x");
    }
  }
}

// The entry point runs as an EFIAPI function against the simulated tables
// and does what the linked driver does on the same firmware.
TEST_F(PeLoaderTest, EntryPointBehavesLikeTheLinkedDriver) {
  auto Boot = [](sim::SimFirmware &Firmware) {
    Firmware.InstallPcdProtocol();
    Firmware.InstallStatusCodeProtocol();
    Firmware.SetBoardName(u"Quenlar");
    Firmware.Activate();
  };

  sim::SimFirmware Linked;
  Boot(Linked);
  EFI_STATUS LinkedStatus = DriverEntry(Linked.DriverImageHandle(), Linked.SystemTable());

  sim::SimFirmware Image;
  Boot(Image);
  auto Loaded = sim::PeImage::Load(Path, Image.Mmio());
  ASSERT_TRUE(Loaded.Ok()) << Loaded.Error().Message;
  ASSERT_NE(*Loaded, nullptr);
  EFI_STATUS ImageStatus = (*Loaded)->RunEntryPoint(Image.DriverImageHandle(), Image.SystemTable());

  EXPECT_EQ(ImageStatus, LinkedStatus);
  EXPECT_EQ(Image.CallLog(), Linked.CallLog());
  EXPECT_EQ(Image.Mmio().Trace(), Linked.Mmio().Trace());
  EXPECT_EQ(Image.StatusCodes().size(), Linked.StatusCodes().size());
  EXPECT_EQ(Image.Pool().LiveBlocks(), Linked.Pool().LiveBlocks());
}

TEST_F(PeLoaderTest, OneImageHoldsTheWindowAtATime) {
  auto First = sim::PeImage::Load(Path, Bus);
  ASSERT_TRUE(First.Ok()) << First.Error().Message;
  ASSERT_NE(*First, nullptr);
  sim::SimMmioBus Other;
  auto Second = sim::PeImage::Load(Path, Other);
  ASSERT_FALSE(Second.Ok());
  EXPECT_NE(Second.Error().Message.find("already trapped"), std::string::npos)
      << Second.Error().Message;
  First->reset();
  auto Third = sim::PeImage::Load(Path, Other);
  ASSERT_TRUE(Third.Ok()) << Third.Error().Message;
  EXPECT_NE(*Third, nullptr);
}

// One way to damage the image. Apply changes the copy in place and gets the layout of the
// undamaged image, so its offsets stay right whatever it overwrites.
struct Mutation {
  const char *Name;
  std::function<void(Bytes &, const Layout &)> Apply;
  const char *Reason;  // part of the error the loader must give
};

// GoogleTest finds this by argument-dependent lookup and prints the name for a parameter instead
// of its raw bytes.
void PrintTo(const Mutation &Case, std::ostream *Stream) {
  *Stream << Case.Name;
}

// First DIR64 entry of the relocation directory, as a file offset.
size_t FirstDir64(const Bytes &File, const Layout &Image) {
  // The search starts behind the 8-byte header of the first block and stops only at a DIR64 entry,
  // so the image must have one in that block.
  size_t Directory = Image.FileOffset(File, Image.RelocationRva);
  for (size_t Entry = 8;; Entry += 2) {
    if (Get16(File, Directory + Entry) >> 12 == 10) {
      return Directory + Entry;
    }
  }
}

// The reason is searched for as part of the error, so a case also fixes which check refuses the
// image. A mutation should leave the fields tested by earlier checks intact, or another reason
// comes up first.
const Mutation kMutations[] = {
    {"EmptyFile", [](Bytes &File, const Layout &) { File.clear(); }, "truncated"},
    {"NoMz", [](Bytes &File, const Layout &) { File[0] = 'X'; }, "no MZ signature"},
    {"PeHeaderPastEnd", [](Bytes &File, const Layout &) { Put32(File, 0x3C, 0x7FFFFFF0); },
     "truncated"},
    {"NoPeSignature", [](Bytes &File, const Layout &I) { File[I.FileHeader - 3] = 'X'; },
     "no PE signature"},
    {"MachineI386", [](Bytes &File, const Layout &I) { Put16(File, I.FileHeader, 0x14C); },
     "wrong machine 0x14C"},
    {"MachineArm64", [](Bytes &File, const Layout &I) { Put16(File, I.FileHeader, 0xAA64); },
     "wrong machine 0xAA64"},
    {"Pe32Magic", [](Bytes &File, const Layout &I) { Put16(File, I.Optional, 0x10B); },
     "wrong optional header magic 0x10B"},
    {"EfiApplication", [](Bytes &File, const Layout &I) { Put16(File, I.Optional + 68, 10); },
     "wrong subsystem 10"},
    {"EfiRuntimeDriver", [](Bytes &File, const Layout &I) { Put16(File, I.Optional + 68, 12); },
     "wrong subsystem 12"},
    {"OptionalHeaderTooShort",
     [](Bytes &File, const Layout &I) { Put16(File, I.FileHeader + 16, 100); }, "truncated"},
    {"DirectoriesBeyondOptionalHeader",
     [](Bytes &File, const Layout &I) { Put32(File, I.Optional + 108, 200); }, "data directories"},
    {"CutInsideHeaders", [](Bytes &File, const Layout &I) { File.resize(I.Optional + 40); },
     "truncated"},
    {"CutInsideSectionTable",
     [](Bytes &File, const Layout &I) { File.resize(I.Section(I.LastSection()) + 20); },
     "truncated"},
    {"TooManySections", [](Bytes &File, const Layout &I) { Put16(File, I.FileHeader + 2, 0xFFFF); },
     "section table"},
    {"CutInsideLastSection",
     [](Bytes &File, const Layout &I) {
       // Keeps the headers and 4 bytes of the last section's data, so the cut shows up in the
       // section data and not in the headers.
       File.resize(Get32(File, I.Section(I.LastSection()) + 20) + 4);
     },
     "truncated: the data of section"},
    {"SectionDataPastEnd",
     [](Bytes &File, const Layout &I) { Put32(File, I.Section(0) + 20, 0xFFFFF000); },
     "truncated: the data of section .text"},
    {"SectionBeyondImage",
     [](Bytes &File, const Layout &I) { Put32(File, I.Section(I.LastSection()) + 8, 0x10000000); },
     "outside the image"},
    {"SectionMisaligned",
     [](Bytes &File, const Layout &I) {
       // Moves the section off its page boundary, for example from 0x2000 to 0x2010.
       Put32(File, I.Section(1) + 12, Get32(File, I.Section(1) + 12) + 0x10);
     },
     "misaligned"},
    {"SectionsOverlap",
     [](Bytes &File, const Layout &I) {
       // Gives the second section the address of the first; the address stays aligned, so the
       // alignment check does not answer in its place.
       Put32(File, I.Section(1) + 12, Get32(File, I.Section(0) + 12));
     },
     "overlaps"},
    {"SectionAlignmentBelowPage",
     [](Bytes &File, const Layout &I) { Put32(File, I.Optional + 32, 0x200); },
     "section alignment"},
    {"HugeImage", [](Bytes &File, const Layout &I) { Put32(File, I.Optional + 56, 0xFFFFF000); },
     "SizeOfImage"},
    {"HeadersLargerThanFile",
     [](Bytes &File, const Layout &I) { Put32(File, I.Optional + 60, 0x7FFFFFFF); },
     "SizeOfHeaders"},
    {"EntryOutsideCode", [](Bytes &File, const Layout &I) { Put32(File, I.Optional + 16, 0x10); },
     "entry point"},
    {"RelocationDirectoryOutside",
     [](Bytes &File, const Layout &I) { Put32(File, I.Optional + 112 + 5 * 8 + 4, I.SizeOfImage); },
     "relocation directory lies outside"},
    // The directory must lie in its section's file data and virtual size:
    // the zeros the mapping has past either must not pass for padding.
    {"RelocationSectionVirtualSize8",
     [](Bytes &File, const Layout &I) {
       // Leaves virtual room for a single block header while the directory keeps its full size.
       Put32(File, I.Section(I.SectionAt(File, I.RelocationRva)) + 8, 8);
     },
     "runs past the file data or the virtual size of section .reloc"},
    {"RelocationSectionRawSize7",
     [](Bytes &File, const Layout &I) {
       // One byte less than a block header; the virtual size is left alone, so the file data is
       // the limit that is exceeded.
       Put32(File, I.Section(I.SectionAt(File, I.RelocationRva)) + 16, 7);
     },
     "runs past the file data or the virtual size of section .reloc"},
    {"RelocationDirectoryAcrossTheEndOfASection",
     [](Bytes &File, const Layout &I) {
       // Starts 8 bytes before the end of the first section's virtual size.
       const uint32_t End = Get32(File, I.Section(0) + 12) + Get32(File, I.Section(0) + 8);
       // The directory size is unchanged, so whatever follows the first 8 bytes runs over the end
       // of the section.
       Put32(File, I.Optional + 112 + 5 * 8, End - 8);
     },
     "runs past the file data or the virtual size of section .text"},
    {"RelocationDirectoryInTheHeaders",
     [](Bytes &File, const Layout &I) { Put32(File, I.Optional + 112 + 5 * 8, 0x10); },
     "lies in no section"},
    {"RelocationBlockLargerThanDirectory",
     [](Bytes &File, const Layout &I) {
       // The dword at offset 4 of a block is its size; this one claims 8 bytes more than the whole
       // directory has.
       Put32(File, I.FileOffset(File, I.RelocationRva) + 4, I.RelocationSize + 8);
     },
     "out of range"},
    {"RelocationBlockShorterThanItsHeader",
     [](Bytes &File, const Layout &I) { Put32(File, I.FileOffset(File, I.RelocationRva) + 4, 4); },
     "out of range"},
    {"RelocationBlockOddSize",
     [](Bytes &File, const Layout &I) { Put32(File, I.FileOffset(File, I.RelocationRva) + 4, 11); },
     "out of range"},
    {"RelocationHeaderCutByDirectory",
     [](Bytes &File, const Layout &I) { Put32(File, I.Optional + 112 + 5 * 8 + 4, 4); }, "cut off"},
    {"RelocationHighLow",
     [](Bytes &File, const Layout &I) {
       size_t Entry = FirstDir64(File, I);
       // Replaces the type and keeps the page offset: 0xA018 becomes 0x3018.
       Put16(File, Entry, static_cast<uint16_t>((Get16(File, Entry) & 0x0FFF) | 0x3000));
     },
     "unsupported base relocation type 3"},
    {"RelocationTargetOutside",
     [](Bytes &File, const Layout &I) {
       // The first dword of a block is its page RVA. Set to the image size, it puts the targets of
       // the block at or past the end of the image.
       Put32(File, I.FileOffset(File, I.RelocationRva), I.SizeOfImage);
     },
     "target"},
    // A fixup patches a section's contents, never the headers or a gap.
    {"RelocationTargetInTheHeaders",
     [](Bytes &File, const Layout &I) { Put32(File, I.FileOffset(File, I.RelocationRva), 0); },
     "lies outside every section"},
    {"RelocationTargetAcrossTheEndOfASection",
     [](Bytes &File, const Layout &I) {
       // The first DIR64 entry moved to the last 4 bytes of .text's virtual size.
       const uint32_t End = Get32(File, I.Section(0) + 12) + Get32(File, I.Section(0) + 8);
       size_t Entry = FirstDir64(File, I);
       // With End at 0x5432 the target is 0x542E: page 0x5000 and entry 0xA42E. The 8-byte fixup
       // would cover 0x542E to 0x5435, half of it past the section. The page RVA moves the whole
       // block, but the entries before this one are not DIR64, so it is the first such fixup to be
       // met.
       Put32(File, I.FileOffset(File, I.RelocationRva), (End - 4) & ~0xFFFu);
       Put16(File, Entry, static_cast<uint16_t>(0xA000 | ((End - 4) & 0xFFF)));
     },
     "lies outside every section"},
    {"NoRelocations",
     [](Bytes &File, const Layout &I) { Put32(File, I.Optional + 112 + 5 * 8 + 4, 0); },
     "no base relocations"},
};

class PeLoaderRejects : public PeLoaderTest, public ::testing::WithParamInterface<Mutation> {};

TEST_P(PeLoaderRejects, DamagedImage) {
  const Mutation &Case = GetParam();
  Bytes File = Original;
  Case.Apply(File, Layout(Original));
  std::string Copy = WriteCopy(File, Case.Name);
  auto Loaded = sim::PeImage::Load(Copy, Bus);
  std::remove(Copy.c_str());
  ASSERT_FALSE(Loaded.Ok());
  const std::string &Error = Loaded.Error().Message;
  EXPECT_NE(Error.find(Case.Reason), std::string::npos) << Error;
  EXPECT_EQ(Error.find(Copy), 0u) << "the error names the file: " << Error;
  EXPECT_EQ(Loaded.Error().Offset, 0u);

  // A refused image leaves nothing behind: the real one still loads.
  auto Real = sim::PeImage::Load(Path, Bus);
  ASSERT_TRUE(Real.Ok()) << Real.Error().Message;
  EXPECT_NE(*Real, nullptr);
}

// The mutation name becomes part of the test name, so it must be unique and consist of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Mutations, PeLoaderRejects, ::testing::ValuesIn(kMutations),
                         [](const auto &Info) { return std::string(Info.param.Name); });

// How the boot of one damaged image ended, in a process of its own: the
// image runs inside the host, so one that writes over the host's memory
// must not take the other boots, or the test, with it.
enum class DamagedBoot { Returned, Stopped, NoReport, NotRun, HostCrashed };

const char *Name(DamagedBoot Ending) {
  switch (Ending) {
    case DamagedBoot::Returned:
      return "returned";
    case DamagedBoot::Stopped:
      return "faulted or stopped";
    case DamagedBoot::NoReport:
      return "stopped without a report of why";
    case DamagedBoot::NotRun:
      return "not run";
    case DamagedBoot::HostCrashed:
      return "host crashed";
  }
  // Reached only for a value outside the enumeration.
  return "?";
}

DamagedBoot BootIn(const std::string &Image) {
  sim::ScenarioOptions Options;
  Options.EfiImage = Image;
  sim::Scenario Boot(Options);
  if (!Boot.Run().Ok()) {
    return DamagedBoot::NotRun;
  }
  const sim::ScenarioReport Report = Boot.Report();
  if (!Report.EntryRan) {
    return DamagedBoot::NotRun;
  }
  // The scenario takes the image's stop into its report.
  if (Report.Stop) {
    return Report.Stop->Line.starts_with("image faulted: ") ||
                   Report.Stop->Line.starts_with("image did not return within ")
               ? DamagedBoot::Stopped
               : DamagedBoot::NoReport;
  }
  return DamagedBoot::Returned;
}

// The enumerator value travels as the exit code: Stopped is 1, so the child exits with 1 and the
// parent casts it back. HostCrashed must stay the last enumerator, as it is the upper bound for
// valid codes.
DamagedBoot BootInChild(const std::string &Image) {
  const pid_t Child = fork();
  if (Child == 0) {
    // _exit skips the exit handlers and stream flushing inherited from the parent, so the child
    // cannot print the parent's buffered output a second time or go on running tests.
    _exit(static_cast<int>(BootIn(Image)));
  }
  int Status = 0;
  // The order matters: a failed fork gives -1, and waitpid with -1 would wait for an unrelated
  // child. A child killed by a signal fails WIFEXITED, and an exit code above 4 is none of the
  // endings, so both count as a crash.
  if (Child < 0 || waitpid(Child, &Status, 0) != Child || !WIFEXITED(Status) ||
      WEXITSTATUS(Status) > static_cast<int>(DamagedBoot::HostCrashed)) {
    return DamagedBoot::HostCrashed;
  }
  return static_cast<DamagedBoot>(WEXITSTATUS(Status));
}

// Damage anywhere in the headers or the relocation directory: the loader
// either refuses with a reason or maps an image, and never reads or writes
// outside the file or the mapping (the sanitizer build watches). An image
// that loads is booted, under the image guard with a short time limit: the
// boot ends in a report, the entry point returned, or the image faulted or
// was stopped, never in a host crash. The 3,000 images are dealt out to
// kDamageShards tests, which run in parallel.
constexpr int kDamageShards = 8;
class PeLoaderRandomDamage : public PeLoaderTest, public ::testing::WithParamInterface<int> {};

TEST_P(PeLoaderRandomDamage, IsRefusedOrLoadedAndRunsToAReport) {
  const int Shard = GetParam();
  Layout Image(Original);
  const size_t Headers = Get32(Original, Image.Optional + 60);
  const size_t Relocations = Image.FileOffset(Original, Image.RelocationRva);
  std::mt19937 Random(20261222);
  const auto Limit = sim::ImageGuard::TimeLimit();
  sim::ImageGuard::SetTimeLimit(std::chrono::milliseconds(250));
  size_t Refused = 0;
  std::map<DamagedBoot, size_t> Endings;
  for (int Round = 0; Round < 3000; Round++) {
    Bytes File = Original;
    int Flips = 1 + static_cast<int>(Random() % 4);
    for (int Flip = 0; Flip < Flips; Flip++) {
      size_t Offset =
          Random() % 2 == 0 ? Random() % Headers : Relocations + Random() % Image.RelocationSize;
      File[Offset] = static_cast<uint8_t>(Random());
    }
    if (Round % kDamageShards != Shard) {
      continue;
    }
    SCOPED_TRACE("damaged image " + std::to_string(Round));
    if (auto Loaded = sim::PeImage::LoadFromMemory(File, "damaged", Bus); !Loaded.Ok()) {
      EXPECT_EQ(Loaded.Error().Message.rfind("damaged: ", 0), 0u) << Loaded.Error().Message;
      Refused++;
      continue;
    }
    const std::string Copy = WriteCopy(File, "damaged_" + std::to_string(Shard));
    const DamagedBoot Ending = BootInChild(Copy);
    std::remove(Copy.c_str());
    Endings[Ending]++;
    EXPECT_TRUE(Ending == DamagedBoot::Returned || Ending == DamagedBoot::Stopped) << Name(Ending);
  }
  sim::ImageGuard::SetTimeLimit(Limit);
  EXPECT_GT(Refused, 0u);
  EXPECT_GT(Endings[DamagedBoot::Returned], 0u) << "no damaged image loaded and ran";
  std::cout << "shard " << Shard << ": " << Refused << " refused";
  for (const auto &[Ending, Count] : Endings) {
    std::cout << ", " << Count << " " << Name(Ending);
  }
  std::cout << "\n";
}

// The range excludes its end and gives 0 to 7, the possible remainders of the round number, so
// each round is taken by exactly one shard.
INSTANTIATE_TEST_SUITE_P(Shards, PeLoaderRandomDamage, ::testing::Range(0, kDamageShards));

// The file is read only up to the largest size accepted: a device that never
// ends, or a file past the limit, is refused by its size.
TEST_F(PeLoaderTest, OversizedFileIsRefusedBySize) {
  auto Device = sim::PeImage::Load("/dev/zero", Bus);
  ASSERT_FALSE(Device.Ok());
  EXPECT_EQ(Device.Error().Message,
            "/dev/zero: the file is larger than 64 MiB: not a driver image");
  EXPECT_EQ(Device.Error().Offset, 0u);

  Bytes Padded = Original;
  Padded.resize((64u << 20) + 1);
  auto TooLarge = sim::PeImage::LoadFromMemory(Padded, "padded", Bus);
  ASSERT_FALSE(TooLarge.Ok());
  EXPECT_EQ(TooLarge.Error().Message, "padded: the file is larger than 64 MiB: not a driver image");
  Padded.resize(64u << 20);
  auto Largest = sim::PeImage::LoadFromMemory(Padded, "padded", Bus);
  ASSERT_TRUE(Largest.Ok()) << Largest.Error().Message;
  EXPECT_NE(*Largest, nullptr);
}

TEST_F(PeLoaderTest, MissingFileIsAnError) {
  auto Absent = sim::PeImage::Load(Path + ".absent", Bus);
  ASSERT_FALSE(Absent.Ok());
  EXPECT_NE(Absent.Error().Message.find("cannot open"), std::string::npos)
      << Absent.Error().Message;
}

}  // namespace
