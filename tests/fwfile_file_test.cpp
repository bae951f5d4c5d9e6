// Firmware files: the header with both checksums as the PI specification
// defines them, the driver's file with its four sections (plain and
// compressed), the file that the build makes from the image, and damaged
// files refused at the offset of the rule they break.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "host/firmware_file/depex_compiler.h"
#include "host/firmware_file/driver_file.h"
#include "host/firmware_file/firmware_file.h"
#include "host/firmware_file/firmware_file_writer.h"
#include "host/firmware_file/quenlar_driver_file.h"
#include "host/firmware_file/section_writer.h"
#include "host/pi/value_text.h"
#include "test_bytes.h"
#include "test_paths.h"
#include "written.h"

namespace {

using fwfile::Bytes;
using fwfile::SectionType;

// {01010101-0101-0101-0101-010101010101}: every name byte 01, so the
// header sums are easy to follow.
constexpr EFI_GUID kOnes = {0x01010101, 0x0101, 0x0101, {1, 1, 1, 1, 1, 1, 1, 1}};
// Every byte of the GUID is the same, so the little-endian storage of its first three fields does
// not show here.
const std::string kOnesBytes = "01 01 01 01 01 01 01 01 01 01 01 01 01 01 01 01";

// A missing file gives empty Bytes, not an error, so callers must check for emptiness before they
// use the result.
Bytes ReadFile(const std::filesystem::path &Path) {
  std::ifstream In(Path, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
}

fwfile::FirmwareFile Read(const Bytes &File) {
  pi::Expected<fwfile::FirmwareFile> Read = fwfile::ReadFirmwareFile(File);
  EXPECT_TRUE(Read.Ok()) << (Read.Ok() ? "" : fwfile::AtOffset(Read.Error()));
  return Read.Ok() ? *Read : fwfile::FirmwareFile{};
}

// Lists the top level only, not the Children. Comparing the whole list checks the count and the
// order at once, which makes the indexing after it valid.
std::vector<uint8_t> Types(const std::vector<fwfile::Section> &Sections) {
  std::vector<uint8_t> Result;
  for (const fwfile::Section &Each : Sections) {
    Result.push_back(Each.Type);
  }
  return Result;
}

// One RAW section holding AB: 29 bytes in all.
Bytes SmallFile() {
  return Written(
      fwfile::BuildFirmwareFile(kOnes, fwfile::FileType::Driver,
                                Written(fwfile::LeafSection(SectionType::Raw, HexBytes("AB")))));
}

TEST(FirmwareFileWriter, WritesTheHeaderWithBothChecksums) {
  // Header sum with State and the file checksum as 0: 16 x 01 + 07 (DRIVER)
  // + 40 (CHECKSUM) + 1D (size) = 0x74, so the header checksum is 0x8C.
  // Data 05 00 00 19 AB sums to 0xC9: the file checksum is 0x37. State 07
  // is HEADER_CONSTRUCTION | HEADER_VALID | DATA_VALID, as for polarity 0.
  EXPECT_EQ(HexText(SmallFile()), kOnesBytes + " 8C 37 07 40 1D 00 00 07 05 00 00 19 AB");
}

TEST(FirmwareFileReader, ReadsTheFileItWrote) {
  fwfile::FirmwareFile File = Read(SmallFile());
  EXPECT_EQ(pi::GuidText(File.Name), "01010101-0101-0101-0101-010101010101");
  EXPECT_EQ(File.Type, 0x07);
  EXPECT_EQ(File.Attributes, 0x40);
  EXPECT_EQ(File.State, 0x07);
  EXPECT_TRUE(File.Usable());
  EXPECT_EQ(File.Size, 0x1Du);
  EXPECT_EQ(File.HeaderSize, 0x18u);
  ASSERT_EQ(File.Sections.size(), 1u);
  EXPECT_EQ(File.Sections[0].Offset, 0x18u);
  EXPECT_EQ(HexText(File.Sections[0].Data), "AB");
}

// The lengths are chosen to show padding: the expression and the image each make a 6-byte section
// that needs 2 bytes of it, while the name makes 4 + 2 x 2 = 8 and needs none.
fwfile::DriverFileContents SmallDriver(bool Compress) {
  fwfile::DriverFileContents Contents;
  Contents.Name = kOnes;
  Contents.Depex = HexBytes("06 08");
  Contents.Image = HexBytes("4D 5A");
  Contents.UserInterfaceName = u"Q";
  Contents.Version = u"1";
  Contents.BuildNumber = 1;
  Contents.Compress = Compress;
  return Contents;
}

TEST(DriverFile, LaysOutDepexImageNameAndVersion) {
  // DXE_DEPEX at 0x18 (6 bytes), PE32 at 0x20 (6), USER_INTERFACE at 0x28
  // (8), VERSION at 0x30 (10): 0x3A bytes, padding zero. Header sum: 16 +
  // 07 + 40 + 3A = 0x91, checksum 0x6F; the data sums to 0xA2, checksum 0x5E.
  EXPECT_EQ(HexText(Written(fwfile::BuildDriverFile(SmallDriver(false)))),
            kOnesBytes +
                " 6F 5E 07 40 3A 00 00 07"
                " 06 00 00 13 06 08 00 00"
                " 06 00 00 10 4D 5A 00 00"
                " 08 00 00 15 51 00 00 00"
                " 0A 00 00 14 01 00 31 00 00 00");
}

TEST(DriverFile, CompressedPutsImageAndNameIntoOneLzmaSection) {
  Bytes Image(6000);
  for (size_t Index = 0; Index < Image.size(); Index++) {
    Image[Index] = static_cast<uint8_t>(Index % 7);
  }
  fwfile::DriverFileContents Contents = SmallDriver(true);
  Contents.Image = Image;
  fwfile::FirmwareFile File = Read(Written(fwfile::BuildDriverFile(Contents)));
  ASSERT_EQ(Types(File.Sections), (std::vector<uint8_t>{0x13, 0x02, 0x14}));
  const fwfile::Section &Lzma = File.Sections[1];
  EXPECT_EQ(pi::GuidText(Lzma.DefinitionGuid), "EE4E5898-3914-4259-9D6E-DC7BD79403CF");
  EXPECT_EQ(Lzma.GuidAttributes, 0x01);
  ASSERT_EQ(Types(Lzma.Children), (std::vector<uint8_t>{0x10, 0x15}));
  EXPECT_EQ(Lzma.Children[0].Data, Image);
  EXPECT_EQ(fwfile::SectionText(*fwfile::FindSection(File.Sections, SectionType::UserInterface)),
            u"Q");
  EXPECT_LT(File.Size, 1000u);
}

// Apply changes its argument in place. It is a plain function pointer, so the lambdas in the table
// cannot capture anything.
struct Damage {
  const char *What;
  void (*Apply)(Bytes &File);
  uint64_t Offset;
  const char *Rule;  // a part of it
};

TEST(FirmwareFileReader, RefusesDamagedFilesAtTheirOffset) {
  const Damage Cases[] = {
      {"truncated header", [](Bytes &File) { File.resize(20); }, 0,
       "a file header needs 24 bytes, the input has 20 bytes"},
      {"header checksum", [](Bytes &File) { File[0x10] ^= 1; }, 0x10,
       "header checksum: the header sums to 0x1 with State and the file checksum taken as 0"},
      {"name byte", [](Bytes &File) { File[3] = 0; }, 0x10, "header checksum"},
      {"data byte", [](Bytes &File) { File[0x1C] = 0xAC; }, 0x11,
       "file checksum: the data and the file checksum sum to 0x1, not to 0"},
      {"no CHECKSUM attribute, no 0xAA",
       [](Bytes &File) {
         File[0x13] = 0;
         File[0x10] += 0x40;
       },
       0x11, "without the CHECKSUM attribute the file checksum must be 0xAA, it is 0x37"},
      {"header only valid", [](Bytes &File) { File[0x17] = 0x03; }, 0x17,
       "State 0x3 does not mark a valid file"},
      {"deleted", [](Bytes &File) { File[0x17] = 0x17; }, 0x17, "does not mark a valid file"},
      {"header under construction", [](Bytes &File) { File[0x17] = 0x01; }, 0x17,
       "says the header is not complete"},
      {"header invalid", [](Bytes &File) { File[0x17] = 0x27; }, 0x17, "marks the header invalid"},
      {"reserved state bits", [](Bytes &File) { File[0x17] = 0x47; }, 0x17,
       "State 0x47 sets reserved bits 0xC0"},
      {"size past the input",
       [](Bytes &File) {
         File[0x14] += 1;
         File[0x10] -= 1;
       },
       0, "the file of 30 bytes runs past the end of its input, 29 bytes from here"},
      {"size below the header",
       [](Bytes &File) {
         File[0x14] = 0x10;
         File[0x10] += 0x0D;
       },
       0, "file size 16 is smaller than its 24-byte header"},
      {"a byte after the file", [](Bytes &File) { File.push_back(0); }, 0x1D,
       "the file's header gives 29 bytes, the input has 30 bytes"},
      {"large file with a Size",
       [](Bytes &File) {
         File[0x13] |= 0x01;
         File[0x10] -= 0x01;
         File.insert(File.begin() + 0x18, 8, 0);
       },
       0x14, "a large file's Size must be 0, it is 0x1D"},
      {"damaged section",
       [](Bytes &File) {
         File[0x18] = 0x06;  // the RAW section claims one byte more than the file has
         File[0x11] -= 1;
       },
       0x18, "the section of 6 bytes runs past the end of its stream, 5 bytes from here"},
  };
  for (const Damage &Case : Cases) {
    Bytes File = SmallFile();
    Case.Apply(File);
    pi::Expected<fwfile::FirmwareFile> Read = fwfile::ReadFirmwareFile(File);
    ASSERT_FALSE(Read.Ok()) << Case.What;
    EXPECT_EQ(Read.Error().Offset, Case.Offset) << Case.What << ": " << Read.Error().Message;
    EXPECT_NE(Read.Error().Message.find(Case.Rule), std::string::npos)
        << Case.What << ": " << Read.Error().Message;
  }
}

TEST(FirmwareFileReader, AllowsOneUserInterfaceSection) {
  std::vector<Bytes> Sections = {
      Written(fwfile::UserInterfaceSection(u"A")),
      Written(fwfile::LzmaGuidedSection(Written(fwfile::UserInterfaceSection(u"B"))))};
  Bytes File = Written(
      fwfile::BuildFirmwareFile(kOnes, fwfile::FileType::Driver, fwfile::SectionStream(Sections)));
  pi::Expected<fwfile::FirmwareFile> Read = fwfile::ReadFirmwareFile(File);
  ASSERT_FALSE(Read.Ok());
  EXPECT_EQ(fwfile::AtOffset(Read.Error()),
            "offset 0x0: a file has at most one USER_INTERFACE section, this one has 2");
}

TEST(FirmwareFileReader, KeepsTheDataOfFilesWithoutSections) {
  Bytes File =
      Written(fwfile::BuildFirmwareFile(kOnes, fwfile::FileType::Raw, HexBytes("01 02 03")));
  fwfile::FirmwareFile Read = ::Read(File);
  EXPECT_EQ(HexText(Read.Data), "01 02 03");
  EXPECT_TRUE(Read.Sections.empty());
}

// Every prefix of a file, plain or compressed, is refused with an offset
// inside the prefix: nothing is read past the input.
TEST(FirmwareFileReader, RefusesEveryTruncatedFile) {
  Bytes Image(3000, 0x90);
  for (bool Compress : {false, true}) {
    fwfile::DriverFileContents Contents = SmallDriver(Compress);
    Contents.Image = Image;
    Bytes File = Written(fwfile::BuildDriverFile(Contents));
    for (size_t Length = 0; Length < File.size(); Length++) {
      pi::Expected<fwfile::FirmwareFile> Read =
          fwfile::ReadFirmwareFile(fwfile::ByteView(File).first(Length));
      ASSERT_FALSE(Read.Ok()) << Length;
      EXPECT_LE(Read.Error().Offset, Length);
    }
  }
}

// Gives empty text when the source file cannot be opened.
std::string DriverDepexSource() {
  std::ifstream In(SourceDir() / "driver/QuenlarSbDxe.depex");
  std::ostringstream Text;
  Text << In.rdbuf();
  return Text.str();
}

TEST(BuiltDriverFile, WrapsTheImageWithItsExpressionNameAndVersion) {
  Bytes Image = ReadFile(BuildDir() / "efi/QuenlarSbDxe.efi");
  Bytes Ffs = ReadFile(BuildDir() / "efi/QuenlarSbDxe.ffs");
  ASSERT_FALSE(Image.empty());
  ASSERT_FALSE(Ffs.empty());
  fwfile::FirmwareFile File = Read(Ffs);
  EXPECT_EQ(pi::GuidText(File.Name), "23AC2ED4-0F66-456B-BB84-8D020772D73F");
  EXPECT_TRUE(GuidEqual(File.Name, fwfile::kQuenlarSbDxeFileGuid));
  EXPECT_EQ(File.Type, 0x07);
  EXPECT_EQ(File.Attributes, 0x40);
  EXPECT_EQ(File.State, 0x07);
  ASSERT_EQ(Types(File.Sections), (std::vector<uint8_t>{0x13, 0x10, 0x15, 0x14}));
  pi::Expected<Bytes> Depex = fwfile::CompileDepex(DriverDepexSource());
  ASSERT_TRUE(Depex.Ok());
  EXPECT_EQ(File.Sections[0].Data, *Depex);
  EXPECT_EQ(File.Sections[1].Data, Image);
  EXPECT_EQ(fwfile::SectionText(File.Sections[2]), u"QuenlarSbDxe");
  EXPECT_EQ(fwfile::VersionBuildNumber(File.Sections[3]), 1);
  EXPECT_EQ(fwfile::SectionText(File.Sections[3]), u"1.0");
  // The four sections and their padding, nothing else.
  EXPECT_EQ(Ffs.size(),
            fwfile::AlignUp(0x18 + 4 + Depex->size(), 4) + 4 + Image.size() + 0x1E + 2 + 0x0E);
}

}  // namespace
