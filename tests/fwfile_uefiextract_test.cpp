// An independent parser of firmware volumes, UEFIExtract (Debian's
// uefitool-cli), reads the built volume and its compressed variant and
// finds what our reader finds: the file's GUID and type, its checksums
// valid, the same sections with the same sizes, the user-interface name,
// the version, the image bytes and the dependency expression opcode by
// opcode. Skipped when UEFIExtract is not installed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "command_run.h"
#include "host/firmware_file/depex_decompiler.h"
#include "host/firmware_file/firmware_volume.h"
#include "host/pi/value_text.h"
#include "host/text/text_codec.h"
#include "test_paths.h"

namespace {

namespace fs = std::filesystem;
using fwfile::Bytes;

// One item of UEFIExtract's dump: a directory "N name" with info.txt
// ("Key: value" lines; a DXE dependency section's "Parsed expression:" is
// followed by one opcode per line) and the item's children as directories.
struct DumpItem {
  // Kept so that a section's body.bin can be read later and failures can name the item.
  fs::path Dir;
  // A list rather than a map: keys repeat ("Type" occurs twice) and their order in the file
  // matters to Field.
  std::vector<std::pair<std::string, std::string>> Fields;
  // One opcode per line, each ending in "\n"; empty when the item has no parsed expression.
  std::string Expression;
  std::vector<DumpItem> Children;
};

// Reads an item and, by recursion, the whole tree below it.
DumpItem ReadDump(const fs::path &Dir) {
  DumpItem Item;
  Item.Dir = Dir;
  std::istringstream Info(ReadTextFile(Dir / "info.txt"));
  bool InExpression = false;
  for (std::string Line; std::getline(Info, Line);) {
    // Once the expression has begun, the remaining lines all belong to it, even one that looks
    // like "Key: value".
    if (InExpression) {
      Item.Expression += Line + "\n";
    } else if (Line == "Parsed expression:") {
      InExpression = true;
    } else if (size_t Colon = Line.find(": "); Colon != std::string::npos) {
      // Splits at the first ": ", so a value may contain another one. Lines without a separator
      // are dropped.
      Item.Fields.emplace_back(Line.substr(0, Colon), Line.substr(Colon + 2));
    }
  }
  std::vector<std::pair<int, fs::path>> Children;
  for (const fs::directory_entry &Entry : fs::directory_iterator(Dir)) {
    if (Entry.is_directory()) {
      // stoi reads the leading digits and stops at the space: "10 name" gives 10. A directory name
      // without a leading number throws.
      Children.emplace_back(std::stoi(Entry.path().filename().string()), Entry.path());
    }
  }
  // directory_iterator promises no order, and the comparisons go by position. Sorting by number
  // puts 2 before 10, which sorting by name would not.
  std::sort(Children.begin(), Children.end());
  for (const auto &[Index, Path] : Children) {
    Item.Children.push_back(ReadDump(Path));
  }
  return Item;
}

// Returns the first value under Key. A missing key gives a text that names it, so the failed
// comparison shows which field was absent.
std::string Field(const DumpItem &Item, const std::string &Key) {
  for (const auto &[Name, Value] : Item.Fields) {
    if (Name == Key) {
      return Value;
    }
  }
  return "(no " + Key + ")";
}

// "5E86h (24198)" and "07h" to their numbers.
uint64_t HexField(const DumpItem &Item, const std::string &Key) {
  std::string Value = Field(Item, Key);
  // strtoull stops at the "h", so the decimal copy in parentheses is ignored. A missing field
  // gives 0, because its text starts with "(".
  return std::strtoull(Value.c_str(), nullptr, 16);
}

// Items have a "Type: Section" line and a "Type: 13h" line; the second is
// the numeric type.
uint64_t NumericType(const DumpItem &Item) {
  for (const auto &[Name, Value] : Item.Fields) {
    // The final "h" tells "13h" from words such as "Section" or "File".
    if (Name == "Type" && !Value.empty() && Value.back() == 'h') {
      return std::strtoull(Value.c_str(), nullptr, 16);
    }
  }
  // Equals no one-byte type, so a missing number fails the comparison.
  return UINT64_MAX;
}

// Two upper-case digits and "h", as the dump prints them: 7 gives "07h". The result is compared as
// text, so padding and case matter.
std::string Hex8(unsigned Value) {
  char Text[8];
  snprintf(Text, sizeof(Text), "%02Xh", Value);
  return Text;
}

void ExpectSameSections(const std::vector<DumpItem> &Theirs,
                        const std::vector<fwfile::Section> &Ours) {
  ASSERT_EQ(Theirs.size(), Ours.size());
  for (size_t Index = 0; Index < Ours.size(); Index++) {
    const DumpItem &Item = Theirs[Index];
    const fwfile::Section &Section = Ours[Index];
    SCOPED_TRACE(Item.Dir.filename().string());
    EXPECT_EQ(Field(Item, "Type"), "Section");
    EXPECT_EQ(NumericType(Item), Section.Type);
    EXPECT_EQ(HexField(Item, "Full size"), Section.Size);
    switch (static_cast<fwfile::SectionType>(Section.Type)) {
      case fwfile::SectionType::DxeDepex: {
        pi::Expected<fwfile::DepexProgram> Program = fwfile::DecodeDepex(Section.Data);
        ASSERT_TRUE(Program.Ok());
        EXPECT_EQ(Item.Expression, fwfile::DepexListing(*Program));
        break;
      }
      case fwfile::SectionType::Pe32: {
        std::string Body = ReadTextFile(Item.Dir / "body.bin");
        EXPECT_EQ(Bytes(Body.begin(), Body.end()), Section.Data);
        break;
      }
      case fwfile::SectionType::UserInterface:
        EXPECT_EQ(Field(Item, "Text"), text::Utf16ToUtf8Lossy(fwfile::SectionText(Section)));
        break;
      case fwfile::SectionType::Version:
        EXPECT_EQ(Field(Item, "Build number"), std::to_string(fwfile::VersionBuildNumber(Section)));
        EXPECT_EQ(Field(Item, "Version string"),
                  text::Utf16ToUtf8Lossy(fwfile::SectionText(Section)));
        break;
      case fwfile::SectionType::GuidDefined:
        EXPECT_EQ(Field(Item, "Section GUID"), pi::GuidText(Section.DefinitionGuid));
        EXPECT_EQ(Field(Item, "Compression algorithm"), "LZMA");
        ExpectSameSections(Item.Children, Section.Children);
        break;
      default:
        ADD_FAILURE() << "the driver's file has no section of type " << Section.Type;
    }
  }
}

void ExpectSameVolume(const DumpItem &Image, const fwfile::FirmwareVolume &Ours) {
  ASSERT_EQ(Image.Children.size(), 1u);
  const DumpItem &Volume = Image.Children[0];
  EXPECT_EQ(Field(Volume, "Type"), "Volume");
  EXPECT_EQ(Field(Volume, "Subtype"), "FFSv2");
  EXPECT_EQ(Field(Volume, "FileSystem GUID"), pi::GuidText(Ours.FileSystem));
  EXPECT_EQ(HexField(Volume, "Full size"), Ours.Length);
  EXPECT_EQ(HexField(Volume, "Header size"), Ours.HeaderLength);
  EXPECT_EQ(HexField(Volume, "Attributes"), Ours.Attributes);
  EXPECT_EQ(Field(Volume, "Erase polarity"), Ours.ErasePolarity() ? "1" : "0");
  EXPECT_NE(Field(Volume, "Checksum").find(", valid"), std::string::npos);

  ASSERT_EQ(Ours.Files.size(), 1u);
  ASSERT_EQ(Volume.Children.size(), 2u);
  const DumpItem &File = Volume.Children[0];
  const fwfile::FirmwareFile &OurFile = Ours.Files[0];
  EXPECT_EQ(Field(File, "Type"), "File");
  EXPECT_EQ(Field(File, "Subtype"), "DXE driver");
  EXPECT_EQ(Field(File, "File GUID"), pi::GuidText(OurFile.Name));
  EXPECT_EQ(NumericType(File), OurFile.Type);
  EXPECT_EQ(HexField(File, "Offset"), OurFile.Offset);
  EXPECT_EQ(HexField(File, "Full size"), OurFile.Size);
  EXPECT_EQ(Field(File, "Attributes"), Hex8(OurFile.Attributes));
  EXPECT_EQ(Field(File, "State"), Hex8(static_cast<uint8_t>(~OurFile.State)));
  EXPECT_NE(Field(File, "Header checksum").find(", valid"), std::string::npos);
  EXPECT_NE(Field(File, "Data checksum").find(", valid"), std::string::npos);
  const fwfile::Section *Name =
      fwfile::FindSection(OurFile.Sections, fwfile::SectionType::UserInterface);
  ASSERT_NE(Name, nullptr);
  EXPECT_EQ(Field(File, "Text"), text::Utf16ToUtf8Lossy(fwfile::SectionText(*Name)));
  ExpectSameSections(File.Children, OurFile.Sections);

  const DumpItem &Free = Volume.Children[1];
  EXPECT_EQ(Field(Free, "Type"), "Free space");
  EXPECT_EQ(HexField(Free, "Offset"), Ours.FreeSpaceOffset);
  EXPECT_EQ(HexField(Free, "Full size"), Ours.Length - Ours.FreeSpaceOffset);
}

// UEFIExtract says nothing but that a lone volume, unlike a whole flash
// image, has no volume top file.
void ExpectNoComplaint(const CommandRun &Run) {
  EXPECT_EQ(Run.Status, 0) << Run.Out << Run.Err;
  EXPECT_EQ(Run.Err, "");
  std::istringstream Lines(Run.Out);
  for (std::string Line; std::getline(Lines, Line);) {
    EXPECT_TRUE(Line.empty() ||
                Line.find("not a single Volume Top File is found") != std::string::npos)
        << Line;
  }
}

TEST(UefiExtract, AgreesWithOurReaderOnThePlainAndTheCompressedVolume) {
  std::optional<fs::path> Extract = FindOnPath("UEFIExtract");
  if (!Extract) {
    GTEST_SKIP() << "UEFIExtract (Debian package uefitool-cli) is not installed";
  }
  fs::path Bin = BuildDir() / "bin";
  fs::path Efi = BuildDir() / "efi";
  fs::path Depex = SourceDir() / "driver/QuenlarSbDxe.depex";
  fs::path Work = TestScratchDir("uefiextract");

  fs::copy_file(Efi / "QuenlarSb.fv", Work / "plain.fv");
  CommandRun Pack =
      RunCommand(Bin / "fwpack",
                 {"ffs", "--image", (Efi / "QuenlarSbDxe.efi").string(), "--depex", Depex.string(),
                  "--compress", "-o", (Work / "compressed.ffs").string()},
                 Work);
  ASSERT_EQ(Pack.Status, 0) << Pack.Err;
  Pack = RunCommand(
      Bin / "fwpack",
      {"fv", (Work / "compressed.ffs").string(), "-o", (Work / "compressed.fv").string()}, Work);
  ASSERT_EQ(Pack.Status, 0) << Pack.Err;

  for (const char *Name : {"plain.fv", "compressed.fv"}) {
    SCOPED_TRACE(Name);
    fs::path Volume = Work / Name;
    std::string Data = ReadTextFile(Volume);
    pi::Expected<fwfile::FirmwareVolume> Ours =
        fwfile::ReadFirmwareVolume(Bytes(Data.begin(), Data.end()));
    ASSERT_TRUE(Ours.Ok()) << fwfile::AtOffset(Ours.Error());
    ExpectNoComplaint(RunCommand(*Extract, {Volume.string(), "all"}, Work));
    DumpItem Image = ReadDump(fs::path(Volume.string() + ".dump"));
    EXPECT_EQ(Field(Image, "Type"), "Image");
    ExpectSameVolume(Image, *Ours);
  }
  if (!::testing::Test::HasFailure()) {
    fs::remove_all(Work);
  }
}

}  // namespace
