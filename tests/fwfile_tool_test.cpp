// fwpack, run as a separate process: its help, the volume it shows, the
// compressed file and a volume of another shape that it builds, the
// expressions it compiles and decompiles, and the messages and exit status
// for bad input.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "command_run.h"
#include "host/firmware_file/firmware_volume.h"
#include "host/pi/value_text.h"
#include "test_bytes.h"
#include "test_paths.h"

namespace {

namespace fs = std::filesystem;
using fwfile::Bytes;

// The tests start the built fwpack program through the fixture's Run and judge it by exit status,
// standard output and standard error. The fixture points at the build's bin and efi directories,
// so the driver image, its .ffs and the .fv must be built first. What a test writes goes into a
// scratch directory, Work, which outlives a failed test. Files that fwpack writes are read back as
// raw bytes, and the built volume is also parsed with the fwfile library, so success messages
// alone prove nothing.
Bytes ReadBytes(const fs::path &Path) {
  std::string Text = ReadTextFile(Path);
  return Bytes(Text.begin(), Text.end());
}

// Binary mode keeps "\n" one byte on every platform, so the byte counts and offsets expected in
// messages hold. An existing file is replaced.
void WriteBytes(const fs::path &Path, const std::string &Data) {
  std::ofstream Out(Path, std::ios::binary | std::ios::trunc);
  Out << Data;
}

// Splits at "\n" and drops it; a final newline adds no empty entry, so "a\nb\n" gives two lines.
std::vector<std::string> Lines(const std::string &Text) {
  std::vector<std::string> Result;
  std::istringstream In(Text);
  for (std::string Line; std::getline(In, Line);) {
    Result.push_back(Line);
  }
  return Result;
}

// Compares whole lines, leading spaces included, so the indentation of the listing is part of what
// is checked.
bool HasLine(const std::vector<std::string> &Lines, const std::string &Line) {
  for (const std::string &Each : Lines) {
    if (Each == Line) {
      return true;
    }
  }
  return false;
}

class FwpackTest : public ::testing::Test {
 protected:
  // If fwpack is absent, the assertion returns before Work is set and the test body does not run;
  // TearDown then sees the failure and removes nothing.
  void SetUp() override {
    Bin = BuildDir() / "bin";
    Efi = BuildDir() / "efi";
    Depex = SourceDir() / "driver/QuenlarSbDxe.depex";
    ASSERT_TRUE(fs::exists(Bin / "fwpack"));
    Work = TestScratchDir("fwpack");
  }

  // A failed test keeps its scratch files for inspection.
  void TearDown() override {
    if (!HasFailure()) {
      fs::remove_all(Work);
    }
  }

  CommandRun Run(const std::vector<std::string> &Arguments) {
    return RunCommand(Bin / "fwpack", Arguments, Work);
  }

  fs::path Bin;
  fs::path Efi;
  fs::path Depex;
  fs::path Work;
};

TEST_F(FwpackTest, HelpNamesEverySubcommandAndOption) {
  CommandRun Help = Run({"--help"});
  EXPECT_EQ(Help.Status, 0);
  for (const char *Subcommand : {"ffs", "fv", "depex", "show"}) {
    // The newline, the two spaces and the space after the name tie the match to an entry in the
    // subcommand list; "show" inside a sentence does not count.
    EXPECT_NE(Help.Out.find(std::string("\n  ") + Subcommand + " "), std::string::npos)
        << Subcommand << "\n"
        << Help.Out;
  }
  CommandRun Ffs = Run({"ffs", "--help"});
  EXPECT_EQ(Ffs.Status, 0);
  for (const char *Option : {"--image", "--depex", "--compress", "--output"}) {
    EXPECT_NE(Ffs.Out.find(Option), std::string::npos) << Option;
  }
}

TEST_F(FwpackTest, ShowsTheBuiltVolumeWithItsExpression) {
  uint64_t FileSize = fs::file_size(Efi / "QuenlarSbDxe.ffs");
  CommandRun Show = Run({"show", "--listing", (Efi / "QuenlarSb.fv").string()});
  ASSERT_EQ(Show.Status, 0) << Show.Err;
  std::vector<std::string> Out = Lines(Show.Out);
  EXPECT_TRUE(HasLine(Out, "file 23AC2ED4-0F66-456B-BB84-8D020772D73F at 0x48: DRIVER, " +
                               pi::HexNumber(FileSize) + " bytes"))
      << Show.Out;
  // The expression: 4-byte header, three PUSH of 17 bytes, two AND, END.
  EXPECT_TRUE(HasLine(Out,
                      "  section DXE_DEPEX at 0x60, 0x3A bytes: "
                      "PcdProtocol AND VariableArchProtocol AND CpuArchProtocol"))
      << Show.Out;
  for (const char *Opcode :
       {"PUSH 11B34006-D85B-4D0A-A290-D5A571310EF7", "PUSH 1E5668E2-8481-11D4-BCF1-0080C73C8881",
        "AND", "PUSH 26BACCB1-6F42-11D4-BCE7-0080C73C8881", "END"}) {
    EXPECT_TRUE(HasLine(Out, std::string("      ") + Opcode)) << Opcode << "\n" << Show.Out;
  }
  EXPECT_NE(Show.Out.find(" 0x1E bytes: \"QuenlarSbDxe\"\n"), std::string::npos) << Show.Out;
  EXPECT_NE(Show.Out.find(" 0xE bytes: build 1, \"1.0\"\n"), std::string::npos) << Show.Out;
}

TEST_F(FwpackTest, BuildsTheCompressedFileAndAVolumeOfAnotherShape) {
  fs::path Ffs = Work / "compressed.ffs";
  fs::path Fv = Work / "compressed.fv";
  CommandRun Pack = Run({"ffs", "--image", (Efi / "QuenlarSbDxe.efi").string(), "--depex",
                         Depex.string(), "--compress", "-o", Ffs.string()});
  ASSERT_EQ(Pack.Status, 0) << Pack.Err;
  CommandRun Volume = Run({"fv", Ffs.string(), "--erase-polarity", "0", "--block-size", "0x800",
                           "--size", "0x8000", "-o", Fv.string()});
  ASSERT_EQ(Volume.Status, 0) << Volume.Err;
  Bytes Data = ReadBytes(Fv);
  pi::Expected<fwfile::FirmwareVolume> Read = fwfile::ReadFirmwareVolume(Data);
  ASSERT_TRUE(Read.Ok()) << fwfile::AtOffset(Read.Error());
  EXPECT_EQ(Read->Length, 0x8000u);
  EXPECT_FALSE(Read->ErasePolarity());
  ASSERT_EQ(Read->BlockMap.size(), 1u);
  EXPECT_EQ(Read->BlockMap[0].NumBlocks, 16u);
  EXPECT_EQ(Read->BlockMap[0].Length, 0x800u);
  ASSERT_EQ(Read->Files.size(), 1u);
  const fwfile::FirmwareFile &File = Read->Files[0];
  ASSERT_EQ(File.Sections.size(), 3u);
  EXPECT_EQ(File.Sections[1].Type, 0x02);
  ASSERT_EQ(File.Sections[1].Children.size(), 2u);
  EXPECT_EQ(File.Sections[1].Children[0].Data, ReadBytes(Efi / "QuenlarSbDxe.efi"));
  EXPECT_LT(File.Size, fs::file_size(Efi / "QuenlarSbDxe.ffs"));
}

TEST_F(FwpackTest, CompilesAndDecompilesAnExpression) {
  WriteBytes(Work / "any.depex", "# either will do\nSOR (PcdProtocol OR CpuArchProtocol)\n");
  CommandRun Compile =
      Run({"depex", (Work / "any.depex").string(), "-o", (Work / "any.bin").string()});
  ASSERT_EQ(Compile.Status, 0) << Compile.Err;
  // Postfix order: SOR (09), two PUSH (02) each with a 16-byte GUID, OR (04), END (08). The first
  // three GUID fields are little-endian, so 11B34006 becomes 06 40 B3 11. The source comment and
  // the parentheses leave no bytes.
  EXPECT_EQ(HexText(ReadBytes(Work / "any.bin")),
            "09 02 06 40 B3 11 5B D8 0A 4D A2 90 D5 A5 71 31 0E F7"
            " 02 B1 CC BA 26 42 6F D4 11 BC E7 00 80 C7 3C 88 81 04 08");
  CommandRun Show = Run({"show", "--depex", "--listing", (Work / "any.bin").string()});
  ASSERT_EQ(Show.Status, 0) << Show.Err;
  EXPECT_EQ(Show.Out,
            "SOR PcdProtocol OR CpuArchProtocol\n"
            "SOR\n"
            "PUSH 11B34006-D85B-4D0A-A290-D5A571310EF7\n"
            "PUSH 26BACCB1-6F42-11D4-BCE7-0080C73C8881\n"
            "OR\n"
            "END\n");
}

// Both sides stop at 64 levels of NOT: 64 NOTs before TRUE are 65 levels,
// refused by the compiler at the TRUE (column 257) and by the decoder at
// the 64th NOT (offset 1 + 63).
TEST_F(FwpackTest, RefusesTheSameNestingInSourceAndBytes) {
  std::string Source;
  std::string Expression = "\x06";
  for (int Level = 0; Level < 64; Level++) {
    Source += "NOT ";
    Expression += "\x05";
  }
  WriteBytes(Work / "deep.depex", Source + "TRUE\n");
  WriteBytes(Work / "deep.bin", Expression + "\x08");
  CommandRun Compile =
      Run({"depex", (Work / "deep.depex").string(), "-o", (Work / "x.bin").string()});
  EXPECT_EQ(Compile.Status, 1);
  EXPECT_EQ(Compile.Err, "fwpack: " + (Work / "deep.depex").string() +
                             ":1:257: NOT and parentheses nest deeper than 64 levels\n");
  CommandRun Show = Run({"show", "--depex", (Work / "deep.bin").string()});
  EXPECT_EQ(Show.Status, 1);
  EXPECT_EQ(Show.Out, "");
  EXPECT_EQ(Show.Err, "fwpack: " + (Work / "deep.bin").string() +
                          ": offset 0x40: the readable form would nest NOT and parentheses "
                          "deeper than 64 levels\n");
}

// Each input has its limit, so a device without end is refused as soon as
// it passes it; a directory is named with the system's reason; a volume
// larger than fwpack reads is not built.
TEST_F(FwpackTest, InputsPastTheirLimitOrNoFilesAreNamedWithTheReason) {
  struct Case {
    std::vector<std::string> Arguments;
    std::string Message;
  };
  const std::string Dir = Work.string();
  const std::string Out = (Work / "x.out").string();
  const std::string Big = (Work / "big.efi").string();
  std::string BigImage;
  BigImage.resize(20'000'000, 'M');  // past the 16 MiB of an FFS2 file
  WriteBytes(Big, BigImage);
  const Case Cases[] = {
      {{"show", "/dev/zero"},
       "/dev/zero: more than 64 MiB, the limit for a volume, firmware file or expression"},
      {{"show", "--depex", "/dev/zero"},
       "/dev/zero: more than 64 MiB, the limit for a volume, firmware file or expression"},
      {{"depex", "/dev/zero", "-o", Out},
       "/dev/zero: more than 1 MiB, the limit for a dependency expression source"},
      {{"ffs", "--image", "/dev/zero", "--depex", Depex.string(), "-o", Out},
       "/dev/zero: more than 64 MiB, the limit for a driver image"},
      {{"fv", "/dev/zero", "-o", Out},
       "/dev/zero: more than 64 MiB, the limit for a volume, firmware file or expression"},
      {{"show", Dir}, Dir + ": Is a directory"},
      {{"depex", Dir, "-o", Out}, Dir + ": Is a directory"},
      {{"ffs", "--image", Big, "--depex", Depex.string(), "-o", Out},
       "an FFS2 file holds less than 16 MiB"},
      {{"fv", (Efi / "QuenlarSbDxe.ffs").string(), "--size", "0x10000000000", "-o", Out},
       "the volume length 1099511627776 is more than the largest volume, 64 MiB"},
  };
  for (const Case &Each : Cases) {
    const CommandRun Refused = Run(Each.Arguments);
    EXPECT_EQ(Refused.Status, 1) << Each.Message;
    EXPECT_EQ(Refused.Out, "") << Each.Message;
    EXPECT_EQ(Refused.Err, "fwpack: " + Each.Message + "\n");
  }
  EXPECT_FALSE(fs::exists(Out));
}

// Memory that runs out ends a tool with its one line and its input-error
// status, not with an abort: each run here under a 60 MB address space.
TEST_F(FwpackTest, MemoryThatRunsOutEndsWithOneLine) {
#if defined(__SANITIZE_ADDRESS__) || defined(__has_feature)
#if defined(__SANITIZE_ADDRESS__) || __has_feature(address_sanitizer)
  GTEST_SKIP() << "the sanitizers need more address space than the limit";
#endif
#endif
  struct Case {
    std::vector<std::string> Arguments;
    int Status;
    std::string Err;
  };
  const std::string Out = (Work / "x.fv").string();
  const Case Cases[] = {
      {{(Bin / "fwpack").string(), "fv", "--size", "0x4000000", (Efi / "QuenlarSbDxe.ffs").string(),
        "-o", Out},
       1,
       "fwpack: out of memory\n"},
      {{(Bin / "dxe-sim").string(), "--fv", "/dev/zero"}, 2, "dxe-sim: out of memory\n"},
  };
  for (const Case &Each : Cases) {
    std::vector<std::string> Arguments = {"-c", "ulimit -v 60000; exec \"$0\" \"$@\""};
    Arguments.insert(Arguments.end(), Each.Arguments.begin(), Each.Arguments.end());
    const CommandRun Ran = RunCommand("/bin/sh", Arguments, Work);
    EXPECT_EQ(Ran.Status, Each.Status) << Each.Err;
    EXPECT_EQ(Ran.Err, Each.Err);
  }
  EXPECT_FALSE(fs::exists(Out));
}

TEST_F(FwpackTest, NamesThePlaceAndTheRuleOfBadInput) {
  fs::path Source = Work / "bad.depex";
  WriteBytes(Source, "PcdProtocol AND\nNoSuchProtocol\n");
  CommandRun Compile = Run({"depex", Source.string(), "-o", (Work / "bad.bin").string()});
  EXPECT_EQ(Compile.Status, 1);
  EXPECT_EQ(Compile.Err,
            "fwpack: " + Source.string() + ":2:1: unknown protocol name 'NoSuchProtocol'\n");

  std::string Volume = ReadTextFile(Efi / "QuenlarSb.fv");
  Volume[0x32] = static_cast<char>(Volume[0x32] ^ 0x01);
  WriteBytes(Work / "bad.fv", Volume);
  CommandRun Show = Run({"show", (Work / "bad.fv").string()});
  EXPECT_EQ(Show.Status, 1);
  EXPECT_EQ(Show.Err.rfind(
                "fwpack: " + (Work / "bad.fv").string() + ": offset 0x32: header checksum:", 0),
            0u)
      << Show.Err;

  WriteBytes(Work / "short.ffs", "not a file");
  CommandRun NotAFile = Run({"fv", (Work / "short.ffs").string(), "-o", (Work / "x.fv").string()});
  EXPECT_EQ(NotAFile.Status, 1);
  EXPECT_EQ(NotAFile.Err,
            "fwpack: " + (Work / "short.ffs").string() +
                ": offset 0x0: a file header needs 24 bytes, the input has 10 bytes\n");

  CommandRun NoImage = Run({"ffs", "--image", (Work / "none.efi").string(), "--depex",
                            Depex.string(), "-o", (Work / "x.ffs").string()});
  EXPECT_EQ(NoImage.Status, 1);
  EXPECT_EQ(NoImage.Err,
            "fwpack: " + (Work / "none.efi").string() + ": No such file or directory\n");

  CommandRun Size = Run({"fv", (Efi / "QuenlarSbDxe.ffs").string(), "--size", "0x1001", "-o",
                         (Work / "x.fv").string()});
  EXPECT_EQ(Size.Status, 1);
  EXPECT_NE(Size.Err.find("is not a whole number of 4096-byte blocks"), std::string::npos)
      << Size.Err;

  EXPECT_EQ(Run({"fv", "--no-such-option"}).Status, 2);
  EXPECT_EQ(Run({}).Status, 2);
  EXPECT_FALSE(fs::exists(Work / "x.fv"));
}

}  // namespace
