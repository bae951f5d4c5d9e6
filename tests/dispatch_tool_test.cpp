// dxe-sim --ffs and --fv, run as a separate process: with the driver's
// dependencies there, the report is the one --efi gives plus the dispatch
// field; a driver that cannot start says why; bad input is refused with
// the offset and rule and exit status 2.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "command_run.h"
#include "host/firmware_file/firmware_file_writer.h"
#include "host/firmware_file/firmware_volume_writer.h"
#include "host/pi/value_text.h"
#include "test_paths.h"
#include "written.h"

namespace {

namespace fs = std::filesystem;
using fwfile::Bytes;

// Takes the file as text and copies it character by character. Bytes above 0x7F keep their value
// in the conversion to unsigned.
Bytes ReadBytes(const fs::path &Path) {
  std::string Text = ReadTextFile(Path);
  return Bytes(Text.begin(), Text.end());
}

// Truncates first, because the cases below reuse one path and a shorter input must not keep the
// tail of a longer one. The stream closes on return, so the tool started afterwards sees every
// byte.
void WriteBytes(const fs::path &Path, const Bytes &Data) {
  std::ofstream Out(Path, std::ios::binary | std::ios::trunc);
  Out.write(reinterpret_cast<const char *>(Data.data()), static_cast<std::streamsize>(Data.size()));
}

class DispatchToolTest : public ::testing::Test {
 protected:
  // The scratch directory is created only once the volume is known to exist. When the test is
  // skipped, Work stays empty.
  void SetUp() override {
    Efi = BuildDir() / "efi";
    if (!fs::exists(Efi / "QuenlarSb.fv")) {
      GTEST_SKIP() << "the firmware volume is not built in this configuration";
    }
    Work = TestScratchDir("dispatch_tool");
  }

  void TearDown() override {
    // After a failure the directory is kept, so its input and output can be looked at. TearDown
    // also runs after a skip, and the check for an empty Work keeps remove_all away from a path
    // that was never set.
    if (!HasFailure() && !Work.empty()) {
      fs::remove_all(Work);
    }
  }

  // Starts the tool as its own process and gives back its exit status and both output streams, so
  // the tests see what a user of the command line would.
  CommandRun Run(const std::vector<std::string> &Arguments) {
    return RunCommand(BuildDir() / "bin/dxe-sim", Arguments, Work);
  }

  fs::path Efi;
  fs::path Work;
};

// A dispatched boot's report is the one --efi gives, apart from its
// dispatch field, which says where the driver came from and that it started.
TEST_F(DispatchToolTest, ReportIsTheImagesWhenTheDependenciesHold) {
  // Each entry is added unchanged to the --efi run and to both dispatched runs. They include boots
  // in which a firmware call fails inside the driver; the tool still has to exit with 0, since
  // that is a result to report and not a tool error.
  const std::vector<std::vector<std::string>> Scenarios = {
      {},
      {"--device-list", "after"},
      {"--device-list", "never", "--awaited", "before"},
      {"--usb", "0,1,0,1", "--no-ready-to-boot"},
      {"--no-setup"},
      {"--board", "Kestrel"},
      {"--no-pci-io", "--no-status-code"},
      {"--window", "1=owned", "--window", "6=alloc-fails"},
      {"--fail", "AllocatePool:2"},
      {"--fail", "CreateEventEx:1"},
  };
  for (const std::vector<std::string> &Options : Scenarios) {
    std::vector<std::string> Image = {"--json", "--efi", (Efi / "QuenlarSbDxe.efi").string()};
    Image.insert(Image.end(), Options.begin(), Options.end());
    CommandRun FromImage = Run(Image);
    ASSERT_EQ(FromImage.Status, 0) << FromImage.Err;
    nlohmann::json Expected = nlohmann::json::parse(FromImage.Out);
    // The key is present even when nothing is dispatched, and its value is null. The comparison
    // below depends on that.
    EXPECT_TRUE(Expected.at("dispatch").is_null());
    // The same driver is read from two containers. Only the origin and the file's offset differ:
    // 0x48 after the volume header, 0 for a lone file.
    for (const auto &[Option, File, From, Offset] :
         {std::tuple{"--fv", "QuenlarSb.fv", "volume", "0x0000000000000048"},
          std::tuple{"--ffs", "QuenlarSbDxe.ffs", "file", "0x0000000000000000"}}) {
      std::vector<std::string> Dispatched = {"--json", Option, (Efi / File).string()};
      Dispatched.insert(Dispatched.end(), Options.begin(), Options.end());
      CommandRun FromFile = Run(Dispatched);
      ASSERT_EQ(FromFile.Status, 0) << FromFile.Err;
      nlohmann::json Report = nlohmann::json::parse(FromFile.Out);
      // Copied before the field is overwritten, so it can be checked on its own afterwards.
      const nlohmann::json Dispatch = Report.at("dispatch");
      // Set to null and not erased: an absent key would make the two objects unequal.
      Report["dispatch"] = nullptr;
      EXPECT_EQ(Report, Expected) << Option << " " << Options.size();
      // For a started driver waits_for is null and missing is an empty array. Both keys stay in
      // place, so a reader of the JSON need not test for them.
      const nlohmann::json Driver = {
          {"name", "23AC2ED4-0F66-456B-BB84-8D020772D73F"},
          {"user_interface", "QuenlarSbDxe"},
          {"offset", Offset},
          {"expression", "PcdProtocol AND VariableArchProtocol AND CpuArchProtocol"},
          {"started", true},
          {"started_at", "entry"},
          {"waits_for", nullptr},
          {"missing", nlohmann::json::array()}};
      EXPECT_EQ(Dispatch, (nlohmann::json{{"from", From}, {"drivers", {Driver}}})) << Option;
    }
  }
}

// Without the PCD protocol the expression never holds: nothing of the
// driver runs, and the report names what it waited for.
TEST_F(DispatchToolTest, DriverThatNeverStartsIsReportedWithWhatIsMissing) {
  CommandRun Text = Run({"--fv", (Efi / "QuenlarSb.fv").string(), "--no-pcd"});
  // A driver that never starts is an outcome of the simulation, not bad input, so the exit status
  // is still 0.
  ASSERT_EQ(Text.Status, 0) << Text.Err;
  // Everything before the status codes is compared exactly, blank lines included. The sections
  // after it are only searched for the lines that matter here.
  EXPECT_EQ(Text.Out.substr(0, Text.Out.find("Status codes")),
            "Board:         (no PCD protocol)\n"
            "Entry point:   not run\n"
            "\n"
            "Dispatch from the firmware volume\n"
            "  QuenlarSbDxe 23AC2ED4-0F66-456B-BB84-8D020772D73F, file at 0x0000000000000048\n"
            "    expression: PcdProtocol AND VariableArchProtocol AND CpuArchProtocol\n"
            "    NOT STARTED: its expression does not hold; missing PcdProtocol\n"
            "\n");
  // The device list itself was installed. Only the driver's part, writing it, did not happen.
  EXPECT_NE(Text.Out.find("Status codes (0)\n"), std::string::npos);
  EXPECT_NE(Text.Out.find("Device list: installed, not written\n"), std::string::npos);

  CommandRun Json = Run({"--json", "--ffs", (Efi / "QuenlarSbDxe.ffs").string(), "--no-pcd"});
  ASSERT_EQ(Json.Status, 0) << Json.Err;
  // The container does not change the reason for waiting, so the lone file is used here where the
  // text run used the volume.
  const nlohmann::json Driver = nlohmann::json::parse(Json.Out).at("dispatch").at("drivers").at(0);
  EXPECT_EQ(Driver.at("started"), false);
  EXPECT_TRUE(Driver.at("started_at").is_null());
  EXPECT_EQ(Driver.at("waits_for"), "expression-false");
  EXPECT_EQ(Driver.at("missing"), nlohmann::json::array({"PcdProtocol"}));
}

struct BadInput {
  const char *What;
  std::string Option;
  Bytes Input;
  std::string Message;  // after "dxe-sim: OPTION: PATH: "
};

TEST_F(DispatchToolTest, BadInputIsAnInputErrorNamingTheOffsetAndRule) {
  Bytes Volume = ReadBytes(Efi / "QuenlarSb.fv");
  Bytes File = ReadBytes(Efi / "QuenlarSbDxe.ffs");
  Bytes Truncated(Volume.begin(), Volume.begin() + static_cast<std::ptrdiff_t>(Volume.size() / 2));
  Bytes CorruptFile = File;
  CorruptFile[0x10] ^= 0x01;  // the header checksum
  Bytes CorruptData = File;
  CorruptData[0x100] ^= 0x01;  // inside the PE32 section
  Bytes TwoDrivers = Written(fwfile::BuildFirmwareVolume(
      std::vector<Bytes>{File, Written(fwfile::BuildFirmwareFile(
                                   EFI_GUID{0x11, 0, 0, {}}, fwfile::FileType::Driver,
                                   Bytes(File.begin() + 24, File.end())))},
      {}));
  Bytes NoDriver = Written(fwfile::BuildFirmwareVolume(
      std::vector<Bytes>{Written(fwfile::BuildFirmwareFile(EFI_GUID{0x11, 0, 0, {}},
                                                           fwfile::FileType::Raw, Bytes(8, 0x5A)))},
      {}));
  const BadInput Cases[] = {
      {"truncated volume", "--fv", Truncated,
       "offset 0x20: FvLength says " + pi::HexNumber(Volume.size()) + " bytes, the input has " +
           pi::HexNumber(Volume.size() / 2)},
      {"file header checksum", "--ffs", CorruptFile, "offset 0x10: header checksum"},
      {"file data checksum", "--ffs", CorruptData, "offset 0x11: file checksum"},
      {"a file given as a volume", "--fv", File, "offset 0x28: Signature must be '_FVH'"},
      // Byte 0x17 of a volume, where a file's State would be, is the last
      // of FileSystemGuid's first three fields: 4F of FFS2's 8C8CE578-8A3D-4F1C.
      {"a volume given as a file", "--ffs", Volume, "offset 0x17: State 0x4F"},
      {"two drivers", "--fv", TwoDrivers,
       "the volume holds 2 DXE drivers (files at 0x48, " +
           pi::HexNumber((0x48 + File.size() + 7) / 8 * 8) +
           "); dxe-sim runs one driver image at a time"},
      {"no driver", "--fv", NoDriver, "the volume holds no DXE driver"},
  };
  for (const BadInput &Case : Cases) {
    fs::path Path = Work / "input.bin";
    WriteBytes(Path, Case.Input);
    CommandRun Refused = Run({Case.Option, Path.string()});
    EXPECT_EQ(Refused.Status, 2) << Case.What;
    EXPECT_EQ(Refused.Out, "") << Case.What;
    std::string Prefix = "dxe-sim: " + Case.Option + ": " + Path.string() + ": " + Case.Message;
    EXPECT_EQ(Refused.Err.substr(0, Prefix.size()), Prefix) << Case.What << ": " << Refused.Err;
  }

  CommandRun Missing = Run({"--fv", (Work / "absent.fv").string()});
  EXPECT_EQ(Missing.Status, 2);
  EXPECT_EQ(Missing.Err.substr(0, Missing.Err.find('\n')),
            "dxe-sim: --fv: " + (Work / "absent.fv").string() + ": No such file or directory");
  CommandRun Both =
      Run({"--fv", (Efi / "QuenlarSb.fv").string(), "--efi", (Efi / "QuenlarSbDxe.efi").string()});
  EXPECT_EQ(Both.Status, 2);
  EXPECT_EQ(Both.Err.substr(0, Both.Err.find('\n')),
            "dxe-sim: --efi cannot be combined with --ffs or --fv");
}

// Each input file has its limit, so a device without end is refused as
// soon as it passes it; a directory is named with the system's reason.
TEST_F(DispatchToolTest, InputsPastTheirLimitOrNoFilesAreNamedWithTheReason) {
  struct Case {
    std::vector<std::string> Arguments;
    std::string Message;
  };
  const std::string Dir = Work.string();
  const Case Cases[] = {
      {{"--fv", "/dev/zero"},
       "--fv: /dev/zero: more than 64 MiB, the limit for a firmware volume or file"},
      {{"--ffs", "/dev/zero"},
       "--ffs: /dev/zero: more than 64 MiB, the limit for a firmware volume or file"},
      {{"--scenario", "/dev/zero"}, "/dev/zero: more than 8 MiB, the limit for a scenario file"},
      {{"--setup-file", "/dev/zero"}, "/dev/zero: more than 1 MiB, the limit for a Setup file"},
      {{"--fv", Dir}, "--fv: " + Dir + ": Is a directory"},
      {{"--ffs", Dir}, "--ffs: " + Dir + ": Is a directory"},
      {{"--scenario", Dir}, Dir + ": Is a directory"},
      {{"--setup-file", Dir}, Dir + ": Is a directory"},
      {{"--efi", Dir}, Dir + ": Is a directory"},
  };
  for (const Case &Each : Cases) {
    const auto Start = std::chrono::steady_clock::now();
    const CommandRun Refused = Run(Each.Arguments);
    const auto Took = std::chrono::steady_clock::now() - Start;
    EXPECT_EQ(Refused.Status, 2) << Each.Message;
    EXPECT_EQ(Refused.Out, "") << Each.Message;
    EXPECT_EQ(Refused.Err, "dxe-sim: " + Each.Message + "\n");
    EXPECT_LT(Took, std::chrono::seconds(5)) << Each.Message;
  }
}

}  // namespace
