// Firmware volumes: the FFS2 header with its checksum and block map, files
// at 8-byte boundaries with State stored per the erase polarity, free space
// erased; the volume the build makes; damaged volumes refused at the offset
// of the rule they break.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/firmware_file/firmware_file_writer.h"
#include "host/firmware_file/firmware_volume.h"
#include "host/firmware_file/firmware_volume_writer.h"
#include "host/firmware_file/section_writer.h"
#include "host/pi/value_text.h"
#include "test_bytes.h"
#include "test_paths.h"
#include "written.h"

namespace {

using fwfile::Bytes;

constexpr EFI_GUID kOnes = {0x01010101, 0x0101, 0x0101, {1, 1, 1, 1, 1, 1, 1, 1}};
constexpr EFI_GUID kTwos = {0x02020202, 0x0202, 0x0202, {2, 2, 2, 2, 2, 2, 2, 2}};

Bytes ReadFile(const std::filesystem::path &Path) {
  std::ifstream In(Path, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
}

// 29 bytes: header, then one RAW section holding AB (see the file suite).
Bytes SmallFile(const EFI_GUID &Name = kOnes) {
  return Written(fwfile::BuildFirmwareFile(
      Name, fwfile::FileType::Driver,
      Written(fwfile::LeafSection(fwfile::SectionType::Raw, HexBytes("AB")))));
}

Bytes Volume(bool ErasePolarity, std::vector<Bytes> Files = {SmallFile()}) {
  fwfile::VolumeLayout Layout;
  Layout.ErasePolarity = ErasePolarity;
  return Written(fwfile::BuildFirmwareVolume(Files, Layout));
}

fwfile::FirmwareVolume Read(const Bytes &Volume) {
  pi::Expected<fwfile::FirmwareVolume> Read = fwfile::ReadFirmwareVolume(Volume);
  EXPECT_TRUE(Read.Ok()) << (Read.Ok() ? "" : fwfile::AtOffset(Read.Error()));
  return Read.Ok() ? *Read : fwfile::FirmwareVolume{};
}

Bytes Slice(const Bytes &Data, size_t Offset, size_t Size) {
  return Bytes(Data.data() + Offset, Data.data() + Offset + Size);
}

// The 16-bit words of the header: FFS2 GUID E578 8C8C 8A3D 4F1C 3599 6189
// C385 D32D, FvLength 1000, "_FVH" 465F 4856, attributes FEFF 0003 (with
// ERASE_POLARITY 0x800), HeaderLength 0048, Reserved/Revision 0200, block
// map 0001 0000 1000 0000; they sum to 0x62931, so the checksum is 0xD6CF.
// Without ERASE_POLARITY the sum is 0x800 less: checksum 0xDECF.
std::string Header(const std::string &Attributes, const std::string &Checksum) {
  return "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"
         " 78 E5 8C 8C 3D 8A 1C 4F 99 35 89 61 85 C3 2D D3"
         " 00 10 00 00 00 00 00 00 5F 46 56 48 " +
         Attributes + " 48 00 " + Checksum +
         " 00 00 00 02"
         " 01 00 00 00 00 10 00 00 00 00 00 00 00 00 00 00";
}

TEST(FirmwareVolumeWriter, WritesTheHeaderBlockMapFileAndErasedSpace) {
  Bytes Built = Volume(true);
  ASSERT_EQ(Built.size(), 0x1000u);
  EXPECT_EQ(HexText(Slice(Built, 0, 0x48)), HexText(HexBytes(Header("FF FE 03 00", "CF D6"))));
  // The file at 0x48, State 07 stored as F8; then 0xFF to the end.
  Bytes File = SmallFile();
  File[0x17] = 0xF8;
  EXPECT_EQ(Slice(Built, 0x48, File.size()), File);
  EXPECT_EQ(Slice(Built, 0x65, 0x1000 - 0x65), Bytes(0x1000 - 0x65, 0xFF));
}

TEST(FirmwareVolumeWriter, WithPolarityZeroStoresStateAsIsAndErasesToZero) {
  Bytes Built = Volume(false);
  EXPECT_EQ(HexText(Slice(Built, 0, 0x48)), HexText(HexBytes(Header("FF F6 03 00", "CF DE"))));
  EXPECT_EQ(Slice(Built, 0x48, 0x1D), SmallFile());
  EXPECT_EQ(Slice(Built, 0x65, 0x1000 - 0x65), Bytes(0x1000 - 0x65, 0x00));
}

TEST(FirmwareVolumeWriter, StartsEachFileAtTheNextEightByteBoundary) {
  Bytes Built = Volume(true, {SmallFile(kOnes), SmallFile(kTwos)});
  // 0x48 + 0x1D = 0x65, erased up to 0x68 where the second file starts.
  EXPECT_EQ(HexText(Slice(Built, 0x65, 3)), "FF FF FF");
  EXPECT_EQ(HexText(Slice(Built, 0x68, 4)), "02 02 02 02");
  fwfile::FirmwareVolume Read = ::Read(Built);
  ASSERT_EQ(Read.Files.size(), 2u);
  EXPECT_EQ(Read.Files[0].Offset, 0x48u);
  EXPECT_EQ(Read.Files[1].Offset, 0x68u);
  EXPECT_EQ(Read.Files[1].Sections[0].Offset, 0x80u);
  EXPECT_EQ(Read.FreeSpaceOffset, 0x88u);
}

TEST(FirmwareVolumeWriter, TakesTheLengthInWholeBlocks) {
  fwfile::VolumeLayout Layout;
  Layout.Length = 0x3000;
  std::vector<Bytes> Files = {SmallFile()};
  Bytes Built = Written(fwfile::BuildFirmwareVolume(Files, Layout));
  EXPECT_EQ(Built.size(), 0x3000u);
  EXPECT_EQ(HexText(Slice(Built, 0x38, 16)), "03 00 00 00 00 10 00 00 00 00 00 00 00 00 00 00");
  Layout.BlockSize = 0x200;
  Layout.Length = 0;
  EXPECT_EQ(Written(fwfile::BuildFirmwareVolume(Files, Layout)).size(), 0x200u);
  Layout.Length = 0x300;
  pi::Expected<Bytes> Partial = fwfile::BuildFirmwareVolume(Files, Layout);
  ASSERT_FALSE(Partial.Ok());
  EXPECT_EQ(Partial.Error().Message,
            "the volume length 768 is not a whole number of 512-byte blocks");
  Layout.BlockSize = 0x20;
  Layout.Length = 0x60;  // 0x48 + 0x1D do not fit
  pi::Expected<Bytes> Short = fwfile::BuildFirmwareVolume(Files, Layout);
  ASSERT_FALSE(Short.Ok());
  EXPECT_EQ(Short.Error().Message, "the files need 101 bytes, the volume has 96");
}

TEST(FirmwareVolumeReader, ReadsHeaderBlockMapAndFiles) {
  for (bool Polarity : {true, false}) {
    fwfile::FirmwareVolume Read = ::Read(Volume(Polarity));
    EXPECT_EQ(pi::GuidText(Read.FileSystem), "8C8CE578-8A3D-4F1C-9935-896185C32DD3");
    EXPECT_EQ(Read.Length, 0x1000u);
    EXPECT_EQ(Read.ErasePolarity(), Polarity);
    EXPECT_EQ(Read.HeaderLength, 0x48);
    ASSERT_EQ(Read.BlockMap.size(), 1u);
    EXPECT_EQ(Read.BlockMap[0].NumBlocks, 1u);
    EXPECT_EQ(Read.BlockMap[0].Length, 0x1000u);
    EXPECT_FALSE(Read.Name);
    ASSERT_EQ(Read.Files.size(), 1u);
    EXPECT_EQ(Read.Files[0].State, 0x07);
    EXPECT_EQ(Read.Files[0].Offset, 0x48u);
    EXPECT_EQ(HexText(Read.Files[0].Sections[0].Data), "AB");
    EXPECT_EQ(Read.FreeSpaceOffset, 0x68u);
  }
}

// Sets the file's State byte as stored with polarity 1.
void StoreState(Bytes &Volume, size_t File, uint8_t State) {
  Volume[File + 0x17] = static_cast<uint8_t>(~State);
}

// Recomputes the header checksum, over the HeaderLength at 0x30, after a
// change to the header.
void Reseal(Bytes &Volume) {
  Volume[0x32] = 0;
  Volume[0x33] = 0;
  uint16_t Sum = 0;
  const size_t HeaderLength = static_cast<size_t>(Volume[0x30] | (Volume[0x31] << 8));
  for (size_t Offset = 0; Offset < HeaderLength; Offset += 2) {
    Sum = static_cast<uint16_t>(Sum + (Volume[Offset] | (Volume[Offset + 1] << 8)));
  }
  uint16_t Checksum = static_cast<uint16_t>(0x10000 - Sum);
  Volume[0x32] = static_cast<uint8_t>(Checksum);
  Volume[0x33] = static_cast<uint8_t>(Checksum >> 8);
}

TEST(FirmwareVolumeReader, StepsOverFilesThatAreNotValid) {
  Bytes Built = Volume(true, {SmallFile(kOnes), SmallFile(kOnes), SmallFile(kTwos)});
  StoreState(Built, 0x48, 0x17);  // deleted, replaced by the copy at 0x68
  StoreState(Built, 0x88, 0x03);  // header written, data not yet
  fwfile::FirmwareVolume Read = ::Read(Built);
  ASSERT_EQ(Read.Files.size(), 1u);
  EXPECT_EQ(Read.Files[0].Offset, 0x68u);
  EXPECT_EQ(Read.FreeSpaceOffset, 0xA8u);
}

struct Damage {
  const char *What;
  void (*Apply)(Bytes &Volume);
  uint64_t Offset;
  const char *Rule;  // a part of it
};

TEST(FirmwareVolumeReader, RefusesDamagedVolumesAtTheirOffset) {
  const Damage Cases[] = {
      {"too short for a header", [](Bytes &V) { V.resize(40); }, 0,
       "a volume header needs 56 bytes, the input has 40"},
      {"truncated", [](Bytes &V) { V.resize(0x800); }, 0x20,
       "FvLength says 0x1000 bytes, the input has 0x800"},
      {"longer than FvLength", [](Bytes &V) { V.push_back(0xFF); }, 0x20,
       "the input has 0x1001 (a volume file holds exactly one volume)"},
      {"signature", [](Bytes &V) { V[0x28] = '-'; }, 0x28,
       "Signature must be '_FVH' (0x4856465F), it is 0x4856462D"},
      {"revision", [](Bytes &V) { V[0x37] = 1; }, 0x37, "Revision must be 2, it is 1"},
      {"header length short", [](Bytes &V) { V[0x30] = 0x40; }, 0x30,
       "HeaderLength 0x40 must be 0x38 plus a whole block map"},
      {"header length odd", [](Bytes &V) { V[0x30] = 0x4C; }, 0x30, "HeaderLength 0x4C"},
      {"header checksum", [](Bytes &V) { V[0x32] ^= 0x01; }, 0x32,
       "header checksum: the 16-bit words of the 0x48-byte header sum to 0xFFFF, not to 0"},
      {"zero vector", [](Bytes &V) { V[0x00] = 0x01; }, 0x32, "header checksum"},
      {"file system",
       [](Bytes &V) {
         V[0x10] = 0x79;
         Reseal(V);
       },
       0x10, "FileSystemGuid 8C8CE579-8A3D-4F1C-9935-896185C32DD3 is neither FFS2 nor FFS3"},
      {"block map too large",
       [](Bytes &V) {
         V[0x38] = 2;
         Reseal(V);
       },
       0x38, "the block map covers 0x2000 bytes, FvLength is 0x1000"},
      {"empty block map entry",
       [](Bytes &V) {
         V[0x38] = 0;
         Reseal(V);
       },
       0x38, "block map entry {0, 0x1000} is empty before the terminator"},
      {"no terminator",
       [](Bytes &V) {
         V[0x40] = 1;
         Reseal(V);
       },
       0x40, "the block map must end with {0, 0} at the end of the header"},
      {"extended header outside",
       [](Bytes &V) {
         V[0x34] = 0xF0;
         V[0x35] = 0x0F;
         Reseal(V);
       },
       0x34, "ExtHeaderOffset 0xFF0 must point after the header to a 20-byte extended header"},
      // Past the end of a volume under 64 KiB: the space left must not wrap.
      {"extended header just past the end",
       [](Bytes &V) {
         V[0x34] = 0x00;
         V[0x35] = 0x10;
         Reseal(V);
       },
       0x34, "ExtHeaderOffset 0x1000 must point after the header to a 20-byte extended header"},
      {"extended header far past the end",
       [](Bytes &V) {
         V[0x34] = 0xFF;
         V[0x35] = 0xFF;
         Reseal(V);
       },
       0x34, "ExtHeaderOffset 0xFFFF must point after the header to a 20-byte extended header"},
      {"extended header too small",
       [](Bytes &V) {
         V[0x34] = 0x00;
         V[0x35] = 0x08;
         Reseal(V);
         V[0x810] = 4;
         V[0x811] = V[0x812] = V[0x813] = 0;
       },
       0x810, "ExtHeaderSize 0x4 must be at least 20"},
      {"file header checksum", [](Bytes &V) { V[0x48 + 0x10] ^= 0x01; }, 0x58, "header checksum"},
      {"file data", [](Bytes &V) { V[0x48 + 0x1C] ^= 0x01; }, 0x59, "file checksum"},
      {"file past the volume",
       [](Bytes &V) {
         V[0x48 + 0x15] = 0x10;  // Size 0x101D
         V[0x48 + 0x10] -= 0x10;
       },
       0x48, "the file of 4125 bytes runs past the end of its input, 4024 bytes from here"},
      {"padding after the file", [](Bytes &V) { V[0x66] = 0x00; }, 0x66,
       "padding after a file must hold the erase value 0xFF, this byte is 0x0"},
      {"free space", [](Bytes &V) { V[0x800] = 0xFE; }, 0x800,
       "free space must hold the erase value 0xFF, this byte is 0xFE"},
      {"free space at the end", [](Bytes &V) { V[0xFFF] = 0x00; }, 0xFFF, "free space"},
      // A header begun but not finished: its State is still erased.
      {"a header that is not erased", [](Bytes &V) { V[0x70] = 0x00; }, 0x68 + 0x17,
       "State 0x0 says the header is not complete, so its size cannot be trusted"},
  };
  for (const Damage &Case : Cases) {
    Bytes Built = Volume(true);
    Case.Apply(Built);
    pi::Expected<fwfile::FirmwareVolume> Read = fwfile::ReadFirmwareVolume(Built);
    ASSERT_FALSE(Read.Ok()) << Case.What;
    EXPECT_EQ(Read.Error().Offset, Case.Offset) << Case.What << ": " << Read.Error().Message;
    EXPECT_NE(Read.Error().Message.find(Case.Rule), std::string::npos)
        << Case.What << ": " << Read.Error().Message;
  }
}

// A 0x1000-byte volume with HeaderLength 0x68: a block map of four entries
// {0x80000000, 0x80000000} (2^62 bytes each, 2^64 in all) and {1, 0x1000},
// then its terminator; the sum taken modulo 2^64 would be FvLength.
TEST(FirmwareVolumeReader, RefusesABlockMapWhoseSumWraps) {
  Bytes Built(0x1000, 0xFF);
  Bytes Header = HexBytes(
      "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"
      " 78 E5 8C 8C 3D 8A 1C 4F 99 35 89 61 85 C3 2D D3"
      " 00 10 00 00 00 00 00 00 5F 46 56 48 FF FE 03 00 68 00 00 00 00 00 00 02"
      " 00 00 00 80 00 00 00 80 00 00 00 80 00 00 00 80"
      " 00 00 00 80 00 00 00 80 00 00 00 80 00 00 00 80"
      " 01 00 00 00 00 10 00 00 00 00 00 00 00 00 00 00");
  ASSERT_EQ(Header.size(), 0x68u);
  std::copy(Header.begin(), Header.end(), Built.begin());
  Reseal(Built);
  pi::Expected<fwfile::FirmwareVolume> Read = fwfile::ReadFirmwareVolume(Built);
  ASSERT_FALSE(Read.Ok());
  EXPECT_EQ(Read.Error().Offset, 0x38u);
  EXPECT_EQ(Read.Error().Message, "the block map covers more than 2^64 bytes, FvLength is 0x1000");
}

TEST(FirmwareVolumeReader, RefusesARepeatedFileName) {
  Bytes Built = Volume(true, {SmallFile(kOnes), SmallFile(kTwos), SmallFile(kOnes)});
  pi::Expected<fwfile::FirmwareVolume> Read = fwfile::ReadFirmwareVolume(Built);
  ASSERT_FALSE(Read.Ok());
  EXPECT_EQ(fwfile::AtOffset(Read.Error()),
            "offset 0x88: file name 01010101-0101-0101-0101-010101010101 is already used at 0x48");
}

// An extended header lives in the data of a pad file, so that the files
// around it still follow one another.
TEST(FirmwareVolumeReader, ReadsTheNameOfAnExtendedHeader) {
  Bytes Ext = HexBytes("33 33 33 33 33 33 33 33 33 33 33 33 33 33 33 33 14 00 00 00");
  std::vector<Bytes> Files = {
      Written(fwfile::BuildFirmwareFile(kTwos, fwfile::FileType::Pad, Ext))};
  Bytes Built = Volume(true, Files);
  Built[0x34] = 0x48 + 0x18;
  Reseal(Built);
  fwfile::FirmwareVolume Read = ::Read(Built);
  ASSERT_TRUE(Read.Name);
  EXPECT_EQ(pi::GuidText(*Read.Name), "33333333-3333-3333-3333-333333333333");
}

// Every byte of the volume header and of the file header is covered by a
// checksum or a rule: a change to any of them is refused. (State may
// legitimately change, say to deleted, and is left out.)
TEST(BuiltVolume, RefusesAChangeToAnyHeaderByte) {
  Bytes Built = ReadFile(BuildDir() / "efi/QuenlarSb.fv");
  ASSERT_FALSE(Built.empty());
  for (size_t Offset = 0; Offset < 0x48 + 0x18; Offset++) {
    if (Offset == 0x48 + 0x17) {
      continue;
    }
    Bytes Changed = Built;
    Changed[Offset] ^= 0x20;
    EXPECT_FALSE(fwfile::ReadFirmwareVolume(Changed).Ok()) << Offset;
  }
}

TEST(BuiltVolume, HoldsTheBuiltFileAndNothingElse) {
  Bytes Built = ReadFile(BuildDir() / "efi/QuenlarSb.fv");
  Bytes File = ReadFile(BuildDir() / "efi/QuenlarSbDxe.ffs");
  ASSERT_FALSE(Built.empty());
  ASSERT_FALSE(File.empty());
  fwfile::FirmwareVolume Read = ::Read(Built);
  EXPECT_EQ(pi::GuidText(Read.FileSystem), "8C8CE578-8A3D-4F1C-9935-896185C32DD3");
  EXPECT_TRUE(Read.ErasePolarity());
  EXPECT_EQ(Read.Attributes, 0x0003FEFFu);
  // The fewest 4 KiB blocks that hold the 0x48-byte header and the file.
  EXPECT_EQ(Read.Length, fwfile::AlignUp(0x48 + File.size(), 0x1000));
  ASSERT_EQ(Read.BlockMap.size(), 1u);
  EXPECT_EQ(Read.BlockMap[0].NumBlocks * uint64_t{0x1000}, Read.Length);
  ASSERT_EQ(Read.Files.size(), 1u);
  EXPECT_EQ(pi::GuidText(Read.Files[0].Name), "23AC2ED4-0F66-456B-BB84-8D020772D73F");
  File[0x17] = static_cast<uint8_t>(~File[0x17]);
  EXPECT_EQ(Slice(Built, 0x48, File.size()), File);
  size_t Free = fwfile::AlignUp(0x48 + File.size(), 8);
  EXPECT_EQ(Read.FreeSpaceOffset, Free);
  EXPECT_EQ(Slice(Built, 0x48 + File.size(), Built.size() - 0x48 - File.size()),
            Bytes(Built.size() - 0x48 - File.size(), 0xFF));
}

}  // namespace
