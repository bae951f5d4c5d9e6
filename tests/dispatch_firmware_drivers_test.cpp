// The drivers that the dispatcher takes from a firmware file or volume: the
// built file and volume, a compressed file, a volume with files of other
// kinds and an a priori list, and damaged input refused at its offset.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "host/firmware_file/depex_decompiler.h"
#include "host/firmware_file/driver_file.h"
#include "host/firmware_file/firmware_file_writer.h"
#include "host/firmware_file/firmware_volume_writer.h"
#include "host/firmware_file/quenlar_driver_file.h"
#include "host/firmware_file/section_writer.h"
#include "host/pi/value_text.h"
#include "host/scenario/firmware_drivers.h"
#include "test_bytes.h"
#include "test_paths.h"
#include "written.h"

namespace {

using fwfile::Bytes;
using fwfile::FileType;
using fwfile::SectionType;
using sim::DriverContainer;

// Slurps the file as raw bytes. A path that cannot be opened gives an empty vector, not an error,
// and the fixture below uses that to tell an unbuilt image from a built one.
Bytes ReadFile(const std::filesystem::path &Path) {
  std::ifstream In(Path, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
}

sim::FirmwareDrivers Read(const Bytes &Input, DriverContainer From) {
  pi::Expected<sim::FirmwareDrivers> Read = sim::ReadFirmwareDrivers(Input, From);
  EXPECT_TRUE(Read.Ok()) << (Read.Ok() ? "" : fwfile::AtOffset(Read.Error()));
  return Read.Ok() ? *Read : sim::FirmwareDrivers{};
}

EFI_GUID Name(char Digit) {
  std::string Text(8, Digit);
  return *pi::ParseGuid(Text + "-0000-0000-0000-000000000000");
}

constexpr const char *kDriverExpression =
    "PcdProtocol AND VariableArchProtocol AND CpuArchProtocol";

void ExpectTheDriver(const sim::FirmwareDrivers &Read, uint64_t Offset, const Bytes &Image) {
  ASSERT_EQ(Read.Drivers.size(), 1u);
  const sim::FirmwareDriver &Driver = Read.Drivers[0];
  EXPECT_EQ(pi::GuidText(Driver.Dispatch.Name), "23AC2ED4-0F66-456B-BB84-8D020772D73F");
  EXPECT_EQ(Driver.Offset, Offset);
  EXPECT_EQ(Driver.UserInterface, std::optional<std::string>("QuenlarSbDxe"));
  ASSERT_TRUE(Driver.Dispatch.Depex);
  EXPECT_EQ(fwfile::DepexText(*Driver.Dispatch.Depex), kDriverExpression);
  EXPECT_TRUE(Driver.Image == Image);
  EXPECT_TRUE(Read.Apriori.empty());
}

class BuiltDriver : public ::testing::Test {
 protected:
  void SetUp() override {
    Image = ReadFile(BuildDir() / "efi/QuenlarSbDxe.efi");
    // Skipping in SetUp keeps the test bodies from running, so they can take Image to be
    // non-empty.
    if (Image.empty()) {
      GTEST_SKIP() << "the PE image is not built in this configuration";
    }
  }
  Bytes Image;
};

TEST_F(BuiltDriver, FileAndVolumeHoldTheImageWithItsExpression) {
  sim::FirmwareDrivers File =
      Read(ReadFile(BuildDir() / "efi/QuenlarSbDxe.ffs"), DriverContainer::File);
  EXPECT_EQ(File.From, DriverContainer::File);
  ExpectTheDriver(File, 0, Image);
  // The file follows the 0x48-byte volume header.
  sim::FirmwareDrivers Volume =
      Read(ReadFile(BuildDir() / "efi/QuenlarSb.fv"), DriverContainer::Volume);
  EXPECT_EQ(Volume.From, DriverContainer::Volume);
  ExpectTheDriver(Volume, 0x48, Image);
}

TEST_F(BuiltDriver, CompressedFileGivesTheSameDriver) {
  fwfile::DriverFileContents Contents;
  Contents.Name = fwfile::kQuenlarSbDxeFileGuid;
  Contents.Depex = HexBytes(
      "02 06 40 B3 11 5B D8 0A 4D A2 90 D5 A5 71 31 0E F7"  // PUSH PcdProtocol
      "02 E2 68 56 1E 81 84 D4 11 BC F1 00 80 C7 3C 88 81"  // PUSH VariableArchProtocol
      "03"                                                  // AND
      "02 B1 CC BA 26 42 6F D4 11 BC E7 00 80 C7 3C 88 81"  // PUSH CpuArchProtocol
      "03 08");                                             // AND END
  Contents.Image = Image;
  Contents.UserInterfaceName = fwfile::kQuenlarSbDxeName;
  Contents.Version = fwfile::kQuenlarSbDxeVersion;
  Contents.Compress = true;
  ExpectTheDriver(Read(Written(fwfile::BuildDriverFile(Contents)), DriverContainer::File), 0,
                  Image);
}

Bytes File(char Digit, FileType Type, std::vector<Bytes> Sections) {
  return Written(fwfile::BuildFirmwareFile(Name(Digit), Type, fwfile::SectionStream(Sections)));
}

Bytes Depex(const std::string &Hex) {
  return Written(fwfile::LeafSection(SectionType::DxeDepex, HexBytes(Hex)));
}

Bytes Pe32(const std::string &Hex) {
  return Written(fwfile::LeafSection(SectionType::Pe32, HexBytes(Hex)));
}

Bytes AprioriFile(const Bytes &List) {
  return Written(fwfile::BuildFirmwareFile(sim::kAprioriFileGuid, FileType::Freeform,
                                           Written(fwfile::LeafSection(SectionType::Raw, List))));
}

// Pad 0x48 (24 bytes), a priori 0x60 (60), RAW 0xA0 (25), driver A 0xC0
// (29), driver B 0xE0: each at the next multiple of 8.
TEST(FirmwareDrivers, VolumeGivesItsDriversAndTheAprioriList) {
  Bytes AprioriList = HexBytes(
      "BB BB BB BB BB BB BB BB BB BB BB BB BB BB BB BB"
      "AA AA AA AA 00 00 00 00 00 00 00 00 00 00 00 00");
  std::vector<Bytes> Files = {
      Written(fwfile::BuildFirmwareFile(Name('1'), FileType::Pad, {})),
      AprioriFile(AprioriList),
      Written(fwfile::BuildFirmwareFile(Name('2'), FileType::Raw, HexBytes("00"))),
      File('A', FileType::Driver, {Pe32("A1")}),
      File('B', FileType::CombinedPeimDriver, {Depex("06 08"), Pe32("B2")}),
  };
  sim::FirmwareDrivers Read =
      ::Read(Written(fwfile::BuildFirmwareVolume(Files, {})), DriverContainer::Volume);
  ASSERT_EQ(Read.Drivers.size(), 2u);
  const sim::FirmwareDriver &A = Read.Drivers[0];
  const sim::FirmwareDriver &B = Read.Drivers[1];
  EXPECT_EQ(pi::GuidText(A.Dispatch.Name), "AAAAAAAA-0000-0000-0000-000000000000");
  EXPECT_EQ(A.Offset, 0xC0u);
  EXPECT_FALSE(A.Dispatch.Depex);
  EXPECT_FALSE(A.UserInterface);
  EXPECT_EQ(HexText(A.Image), "A1");
  EXPECT_EQ(pi::GuidText(B.Dispatch.Name), "BBBBBBBB-0000-0000-0000-000000000000");
  EXPECT_EQ(B.Offset, 0xE0u);
  ASSERT_TRUE(B.Dispatch.Depex);
  EXPECT_EQ(fwfile::DepexText(*B.Dispatch.Depex), "TRUE");
  EXPECT_EQ(HexText(B.Image), "B2");
  ASSERT_EQ(Read.Apriori.size(), 2u);
  EXPECT_EQ(pi::GuidText(Read.Apriori[0]), "BBBBBBBB-BBBB-BBBB-BBBB-BBBBBBBBBBBB");
  EXPECT_EQ(pi::GuidText(Read.Apriori[1]), "AAAAAAAA-0000-0000-0000-000000000000");
}

struct BadInput {
  const char *What;
  DriverContainer From;
  Bytes Input;
  const char *Message;  // the whole message, offset and rule
};

// Works on its own copy. Size must not exceed the input's length, because resize would then append
// zeros instead of cutting.
Bytes Truncated(Bytes Input, size_t Size) {
  Input.resize(Size);
  return Input;
}

// Changes one bit in a copy, so one good input can serve several cases. Offset must lie inside the
// input.
Bytes Flipped(Bytes Input, size_t Offset) {
  Input[Offset] ^= 0x01;
  return Input;
}

TEST(FirmwareDrivers, RefusesBadInputAtItsOffset) {
  // DXE_DEPEX at 0x18, its expression at 0x1C; PE32 at 0x20.
  Bytes Good = File('A', FileType::Driver, {Depex("06 08"), Pe32("4D 5A")});
  Bytes Volume = Written(fwfile::BuildFirmwareVolume(std::vector<Bytes>{Good}, {}));
  const BadInput Cases[] = {
      {"expression with AND short of a value", DriverContainer::File,
       File('A', FileType::Driver, {Depex("06 03 08"), Pe32("4D 5A")}),
       "offset 0x1D: dependency expression: AND needs two values on the stack, it has 1"},
      {"expression in a compressed stream", DriverContainer::File,
       File('A', FileType::Driver,
            {Written(fwfile::LzmaGuidedSection(
                fwfile::SectionStream(std::vector<Bytes>{Depex("06 03 08"), Pe32("4D 5A")})))}),
       "offset 0x0: the DXE_DEPEX section at 0x0 of a decompressed stream: offset 0x1: AND "
       "needs two values on the stack, it has 1 of the expression"},
      {"no PE32 section", DriverContainer::File, File('A', FileType::Driver, {Depex("06 08")}),
       "offset 0x0: the DRIVER file holds no PE32 section that can be read"},
      {"a lone file that is no driver", DriverContainer::File,
       File('A', FileType::Freeform, {Pe32("4D 5A")}),
       "offset 0x12: a FREEFORM file is no DXE driver (DRIVER or COMBINED_PEIM_DRIVER)"},
      {"a priori list of 15 bytes", DriverContainer::Volume,
       Written(
           fwfile::BuildFirmwareVolume(std::vector<Bytes>{AprioriFile(Bytes(15, 0xAA)), Good}, {})),
       "offset 0x60: the a priori file's RAW section holds 15 bytes, not a whole number of "
       "16-byte GUIDs"},
      {"file header checksum", DriverContainer::File, Flipped(Good, 0x10),
       "offset 0x10: header checksum"},
      {"file data checksum", DriverContainer::File, Flipped(Good, 0x1C),
       "offset 0x11: file checksum"},
      {"truncated file", DriverContainer::File, Truncated(Good, 0x20),
       "offset 0x0: the file of 38 bytes runs past the end of its input, 32 bytes from here"},
      {"truncated volume", DriverContainer::Volume, Truncated(Volume, 0x800),
       "offset 0x20: FvLength says 0x1000 bytes, the input has 0x800"},
      {"file in a volume", DriverContainer::Volume, Flipped(Volume, 0x48 + 0x1C),
       "offset 0x59: file checksum"},
  };
  for (const BadInput &Case : Cases) {
    pi::Expected<sim::FirmwareDrivers> Read = sim::ReadFirmwareDrivers(Case.Input, Case.From);
    ASSERT_FALSE(Read.Ok()) << Case.What;
    // Library rules go on after their first words; the offset and those
    // words say which rule it is.
    EXPECT_EQ(fwfile::AtOffset(Read.Error()).substr(0, std::string(Case.Message).size()),
              Case.Message)
        << Case.What;
  }
}

}  // namespace
