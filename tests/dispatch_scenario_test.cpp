// Boots of the dispatched driver: the PCD protocol installed late starts it
// only then, and it still publishes its device list; a missing
// architectural protocol keeps it from starting and the report says why; a
// compressed file, an a priori file and a driver without an expression.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "command_run.h"
#include "host/firmware_file/depex_compiler.h"
#include "host/firmware_file/driver_file.h"
#include "host/firmware_file/firmware_file_writer.h"
#include "host/firmware_file/firmware_volume_writer.h"
#include "host/firmware_file/quenlar_driver_file.h"
#include "host/firmware_file/section_writer.h"
#include "host/pi/known_protocols.h"
#include "host/pi/value_text.h"
#include "host/scenario/scenario.h"
#include "scenario_boot.h"
#include "test_bytes.h"
#include "test_paths.h"
#include "written.h"

namespace {

namespace fs = std::filesystem;
using fwfile::Bytes;
using sim::BootStep;
using sim::ScenarioOptions;

// A file that cannot be opened reads as empty, which SetUp takes to mean that it is not built.
Bytes ReadFile(const fs::path &Path) {
  std::ifstream In(Path, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
}

// PciRoot(0x0)/Pci(0x8,0x1)/Pci(0x0,0x3): ACPI 02 01 with EISA PNP0A03,
// UID 0; two PCI nodes, function before device; the end node.
const ByteVector kDevicePath = HexBytes(
    "02 01 0C 00 D0 41 03 0A 00 00 00 00  01 01 06 00 01 08  01 01 06 00 03 00  7F FF 04 00");

EFI_GUID Known(std::string_view Name) {
  return pi::FindProtocolByName(Name)->Guid;
}

std::vector<std::string> Names(const std::vector<EFI_GUID> &Protocols) {
  std::vector<std::string> Out;
  for (const EFI_GUID &Protocol : Protocols) {
    Out.emplace_back(pi::FindProtocolByGuid(Protocol)->Name);
  }
  return Out;
}

// The report as JSON without its dispatch field.
std::string WithoutDispatch(sim::ScenarioReport Report) {
  Report.Dispatch.reset();
  return sim::ReportJson(Report);
}

// The order goes too: a driver that starts at a later step has more steps
// ahead of its events.
std::string WithoutDispatchOrOrder(sim::ScenarioReport Report) {
  Report.Dispatch.reset();
  return ReportJsonWithoutOrder(Report);
}

class DispatchScenario : public ::testing::Test {
 protected:
  void SetUp() override {
    ImagePath = BuildDir() / "efi/QuenlarSbDxe.efi";
    Image = ReadFile(ImagePath);
    // Both are needed: the tests take their driver from the volume or wrap the image themselves,
    // and they compare against a boot of the image.
    if (Image.empty() || !fs::exists(BuildDir() / "efi/QuenlarSb.fv")) {
      GTEST_SKIP() << "the image and the volume are not built in this configuration";
    }
  }

  sim::FirmwareDrivers BuiltVolume() {
    const fs::path Volume = BuildDir() / "efi/QuenlarSb.fv";
    pi::Expected<sim::FirmwareDrivers> Read =
        sim::ReadDispatchInput(sim::DriverContainer::Volume, Volume.string(), ReadFile(Volume));
    EXPECT_TRUE(Read.Ok()) << (Read.Ok() ? "" : Read.Error().Message);
    return Read.Ok() ? *Read : sim::FirmwareDrivers{};
  }

  sim::FirmwareDrivers FromBytes(const Bytes &Input, sim::DriverContainer From) {
    pi::Expected<sim::FirmwareDrivers> Read = sim::ReadFirmwareDrivers(Input, From);
    EXPECT_TRUE(Read.Ok()) << (Read.Ok() ? "" : fwfile::AtOffset(Read.Error()));
    return Read.Ok() ? *Read : sim::FirmwareDrivers{};
  }

  // The same boot with the image run directly, as --efi does.
  std::string ImageReport(ScenarioOptions Options) {
    return sim::ReportJson(ImageBoot(std::move(Options)));
  }
  sim::ScenarioReport ImageBoot(ScenarioOptions Options) {
    Options.Dispatch.reset();
    Options.PcdLate = false;
    Options.EfiImage = ImagePath.string();
    return BootWith(std::move(Options)).Report;
  }

  fs::path ImagePath;
  Bytes Image;
};

// One record per boot step: whether the driver's entry point had run by the end of that step.
struct StepSeen {
  BootStep Step;
  bool EntryRan;
  // Lets EXPECT_EQ compare whole vectors of steps.
  bool operator==(const StepSeen &) const = default;
};

// GoogleTest finds this by argument type and uses it to show step names in a failure instead of
// raw bytes.
void PrintTo(const StepSeen &Seen, std::ostream *Out) {
  *Out << sim::BootStepName(Seen.Step) << (Seen.EntryRan ? ": ran" : ": not run");
}

TEST_F(DispatchScenario, LatePcdStartsTheDriverOnlyThenAndTheListIsPublished) {
  const struct {
    sim::InstallTime DeviceList;
    std::vector<StepSeen> Steps;
  } Cases[] = {
      {sim::InstallTime::Before,
       {{BootStep::Prepare, false},
        {BootStep::InstallDeviceList, false},
        {BootStep::RunEntry, false},
        {BootStep::InstallPcd, true},
        {BootStep::InstallPciIo, true},
        {BootStep::InstallAwaited, true},
        {BootStep::SignalReadyToBoot, true}}},
      // Started before its consumer, it arms publication for it.
      {sim::InstallTime::After,
       {{BootStep::Prepare, false},
        {BootStep::RunEntry, false},
        {BootStep::InstallPcd, true},
        {BootStep::InstallDeviceList, true},
        {BootStep::InstallPciIo, true},
        {BootStep::InstallAwaited, true},
        {BootStep::SignalReadyToBoot, true}}},
  };
  for (const auto &Case : Cases) {
    ScenarioOptions Options;
    Options.Dispatch = BuiltVolume();
    Options.PcdLate = true;
    Options.DeviceList = Case.DeviceList;
    sim::ScenarioReport Report;
    {
      // One image holds the MMIO window at a time: this boot ends before
      // the one it is compared with.
      sim::Scenario Boot(Options);
      std::vector<StepSeen> Steps;
      Boot.AfterStep = [&](BootStep Step) { Steps.push_back({Step, Boot.Report().EntryRan}); };
      pi::Expected<pi::Done> Ran = Boot.Run();
      ASSERT_TRUE(Ran.Ok()) << Ran.Error().Message;
      EXPECT_EQ(Steps, Case.Steps);
      Report = Boot.Report();
    }
    ASSERT_TRUE(Report.Dispatch);
    ASSERT_EQ(Report.Dispatch->Drivers.size(), 1u);
    EXPECT_EQ(Report.Dispatch->Drivers[0].StartedAt, BootStep::InstallPcd);
    ASSERT_TRUE(Report.DeviceList);
    EXPECT_TRUE(Report.DeviceList->Written);
    EXPECT_EQ(Report.DeviceList->Count, 1);
    ASSERT_TRUE(Report.DeviceList->Entries);
    ASSERT_EQ(Report.DeviceList->Entries->size(), 1u);
    EXPECT_EQ((*Report.DeviceList->Entries)[0].DevicePath, kDevicePath);
    // Everything else it did is what it does when the PCD is there from
    // the start.
    EXPECT_EQ(WithoutDispatchOrOrder(Report), ReportJsonWithoutOrder(ImageBoot(Options)));
  }
}

// The counterpart of the late PCD boot: no dispatcher holds the image back, so it is entered too
// early. This shows why waiting for the expression matters.
TEST_F(DispatchScenario, ImageRunBeforeThePcdDoesNothing) {
  ScenarioOptions Options;
  Options.EfiImage = ImagePath.string();
  Options.PcdLate = true;
  Booted Run = BootWith(Options);
  EXPECT_TRUE(Run.Report.EntryRan);
  // Finding no PCD protocol is no error to the driver. It returns success, so only the missing
  // effects below tell this boot from a working one.
  EXPECT_EQ(Run.Report.EntryStatus, EFI_SUCCESS);
  EXPECT_FALSE(Run.Report.Dispatch);
  ASSERT_TRUE(Run.Report.DeviceList);
  EXPECT_FALSE(Run.Report.DeviceList->Written);
  EXPECT_TRUE(Run.Report.StatusCodes.empty());
  // No memory range may be left in the driver's name; ranges with other owners are allowed.
  for (const sim::GcdDescriptorReport &Entry : Run.Report.GcdMemory) {
    EXPECT_NE(Entry.Owner, sim::GcdOwner::Driver);
  }
}

struct Missing {
  const char *What;
  // Protocols the simulated firmware does not install, in any order. The PCD protocol has its own
  // switch, Pcd, and is not listed here.
  std::vector<const char *> Withheld;
  bool Pcd;
  std::vector<std::string> Names;  // in the order the expression names them
  const char *Line;
};

TEST_F(DispatchScenario, MissingArchitecturalProtocolLeavesTheDriverUnstarted) {
  // The third case withholds CPU before variable, yet expects variable first, so the report has to
  // follow the expression and not the options. In the last case the variable protocol is installed
  // and must not be listed, although it stands between the two that are missing.
  const Missing Cases[] = {
      {"CPU", {"CpuArchProtocol"}, true, {"CpuArchProtocol"}, "missing CpuArchProtocol"},
      {"variable",
       {"VariableArchProtocol"},
       true,
       {"VariableArchProtocol"},
       "missing VariableArchProtocol"},
      {"both",
       {"CpuArchProtocol", "VariableArchProtocol"},
       true,
       {"VariableArchProtocol", "CpuArchProtocol"},
       "missing VariableArchProtocol, CpuArchProtocol"},
      {"CPU and the PCD",
       {"CpuArchProtocol"},
       false,
       {"PcdProtocol", "CpuArchProtocol"},
       "missing PcdProtocol, CpuArchProtocol"},
  };
  for (const Missing &Case : Cases) {
    ScenarioOptions Options;
    Options.Dispatch = BuiltVolume();
    Options.Pcd = Case.Pcd;
    for (const char *Name : Case.Withheld) {
      Options.WithheldArchProtocols.push_back(Known(Name));
    }
    // Run has to outlive the checks: Report refers into it, and the firmware's call log is read
    // through its Boot.
    Booted Run = BootWith(Options);
    const sim::ScenarioReport &Report = Run.Report;
    EXPECT_FALSE(Report.EntryRan) << Case.What;
    ASSERT_TRUE(Report.Dispatch) << Case.What;
    // at() throws when no driver is reported, so an empty list ends the test instead of being
    // indexed.
    const sim::DispatchedDriverReport &Driver = Report.Dispatch->Drivers.at(0);
    EXPECT_FALSE(Driver.StartedAt) << Case.What;
    // Tells a false expression from a missing one, which gives NoExpression and a different list
    // of protocols.
    EXPECT_EQ(Driver.Wait.Reason, sim::WaitReason::ExpressionFalse) << Case.What;
    EXPECT_EQ(Names(Driver.Wait.Missing), Case.Names) << Case.What;
    EXPECT_EQ(Driver.Expression, std::optional<std::string>(
                                     "PcdProtocol AND VariableArchProtocol AND CpuArchProtocol"));
    // Not one call of the driver reached the firmware.
    EXPECT_TRUE(Run.Boot->Firmware().CallLog().empty()) << Case.What;
    EXPECT_TRUE(Report.Mmio.empty()) << Case.What;
    EXPECT_FALSE(Report.DeviceList->Written) << Case.What;
    // Nothing was started, so nothing can still be allocated.
    EXPECT_EQ(Report.LiveBlocks, 0u) << Case.What;
    std::string Text = sim::ReportText(Report);
    EXPECT_NE(Text.find("Entry point:   not run\n"), std::string::npos) << Case.What;
    EXPECT_NE(Text.find(std::string("    NOT STARTED: its expression does not hold; ") + Case.Line +
                        "\n"),
              std::string::npos)
        << Text;
  }
}

TEST_F(DispatchScenario, CompressedFileReportsWhatTheImageReports) {
  std::string Source = ReadTextFile(SourceDir() / "driver/QuenlarSbDxe.depex");
  pi::Expected<Bytes> Depex = fwfile::CompileDepex(Source);
  ASSERT_TRUE(Depex.Ok());
  fwfile::DriverFileContents Contents{fwfile::kQuenlarSbDxeFileGuid,
                                      *Depex,
                                      Image,
                                      fwfile::kQuenlarSbDxeName,
                                      fwfile::kQuenlarSbDxeVersion,
                                      fwfile::kQuenlarSbDxeBuildNumber,
                                      true};
  for (sim::InstallTime DeviceList : {sim::InstallTime::Before, sim::InstallTime::After}) {
    ScenarioOptions Options;
    Options.Dispatch =
        FromBytes(Written(fwfile::BuildDriverFile(Contents)), sim::DriverContainer::File);
    Options.DeviceList = DeviceList;
    Options.Setup = ScenarioOptions::SetupWithUsb({0, 1, 1, 0});
    sim::ScenarioReport Report = BootWith(Options).Report;
    ASSERT_TRUE(Report.Dispatch);
    EXPECT_EQ(Report.Dispatch->From, sim::DriverContainer::File);
    EXPECT_EQ(Report.Dispatch->Drivers.at(0).StartedAt, BootStep::RunEntry);
    EXPECT_EQ(WithoutDispatch(Report), ImageReport(Options));
  }
}

Bytes PlainDriverFile(const Bytes &Image, const std::vector<Bytes> &Before) {
  std::vector<Bytes> Sections = Before;
  Sections.push_back(Written(fwfile::LeafSection(fwfile::SectionType::Pe32, Image)));
  Sections.push_back(Written(fwfile::UserInterfaceSection(fwfile::kQuenlarSbDxeName)));
  return Written(fwfile::BuildFirmwareFile(fwfile::kQuenlarSbDxeFileGuid, fwfile::FileType::Driver,
                                           fwfile::SectionStream(Sections)));
}

// An a priori file starts the driver without its expression: with the CPU
// protocol withheld it runs all the same, as it would from the image.
TEST_F(DispatchScenario, AprioriFileStartsTheDriverWithoutItsExpression) {
  Bytes List(reinterpret_cast<const uint8_t *>(&fwfile::kQuenlarSbDxeFileGuid),
             reinterpret_cast<const uint8_t *>(&fwfile::kQuenlarSbDxeFileGuid) + 16);
  std::vector<Bytes> Files = {
      Written(
          fwfile::BuildFirmwareFile(sim::kAprioriFileGuid, fwfile::FileType::Freeform,
                                    Written(fwfile::LeafSection(fwfile::SectionType::Raw, List)))),
      ReadFile(BuildDir() / "efi/QuenlarSbDxe.ffs"),
  };
  ScenarioOptions Options;
  Options.Dispatch =
      FromBytes(Written(fwfile::BuildFirmwareVolume(Files, {})), sim::DriverContainer::Volume);
  Options.WithheldArchProtocols = {Known("CpuArchProtocol")};
  sim::ScenarioReport Report = BootWith(Options).Report;
  ASSERT_TRUE(Report.Dispatch);
  EXPECT_EQ(Report.Dispatch->Drivers.at(0).StartedAt, BootStep::RunEntry);
  EXPECT_EQ(WithoutDispatch(Report), ImageReport(Options));
}

// Without a DXE_DEPEX section a driver waits for every architectural
// protocol, and the simulation stands for two of the fourteen.
TEST_F(DispatchScenario, DriverWithoutAnExpressionWaitsForEveryArchProtocol) {
  ScenarioOptions Options;
  Options.Dispatch = FromBytes(PlainDriverFile(Image, {}), sim::DriverContainer::File);
  sim::ScenarioReport Report = BootWith(Options).Report;
  EXPECT_FALSE(Report.EntryRan);
  const sim::DispatchedDriverReport &Driver = Report.Dispatch->Drivers.at(0);
  EXPECT_FALSE(Driver.Expression);
  EXPECT_EQ(Driver.Wait.Reason, sim::WaitReason::NoExpression);
  EXPECT_EQ(Names(Driver.Wait.Missing),
            (std::vector<std::string>{
                "BdsArchProtocol", "MetronomeArchProtocol", "MonotonicCounterArchProtocol",
                "RealTimeClockArchProtocol", "ResetArchProtocol", "RuntimeArchProtocol",
                "SecurityArchProtocol", "Security2ArchProtocol", "TimerArchProtocol",
                "VariableWriteArchProtocol", "CapsuleArchProtocol", "WatchdogTimerArchProtocol"}));
  std::string Text = sim::ReportText(Report);
  EXPECT_NE(Text.find("    expression: none\n    NOT STARTED: without a DXE_DEPEX section it "
                      "waits for every architectural protocol; missing BdsArchProtocol, "
                      "MetronomeArchProtocol, "),
            std::string::npos)
      << Text;

  // An expression that is TRUE starts it as soon as dispatching begins.
  Options.Dispatch = FromBytes(
      PlainDriverFile(
          Image, {Written(fwfile::LeafSection(fwfile::SectionType::DxeDepex, HexBytes("06 08")))}),
      sim::DriverContainer::File);
  sim::ScenarioReport True = BootWith(Options).Report;
  EXPECT_EQ(True.Dispatch->Drivers.at(0).StartedAt, BootStep::RunEntry);
  EXPECT_EQ(WithoutDispatch(True), ImageReport(Options));
}

}  // namespace
