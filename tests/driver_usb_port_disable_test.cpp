// Board configuration from Setup and the USB port-disable write through the
// host bridge's index/data pair, on the simulated firmware.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "driver/board_setup.h"
#include "driver/driver_state.h"
#include "driver/usb_port_disable.h"
#include "host/scenario/scenario.h"
#include "support/firmware_tables.h"

namespace {

using sim::MmioAccess;
using sim::Scenario;
using sim::ScenarioOptions;
using sim::Service;

constexpr uint64_t kIndex = 0xF00000B8;
constexpr uint64_t kData = 0xF00000BC;
constexpr uint32_t kPortDisable = 0x16D8012C;
// What the port-disable register holds before boot; the read returns it and
// the driver must not fold it into what it writes.
constexpr uint32_t kBeforeBoot = 0xDEADBEEF;

using PortFlags = std::array<uint8_t, 8>;

struct Booted {
  std::unique_ptr<Scenario> Boot;
  sim::ScenarioReport Report;
  PortFlags Flags;
};

Booted BootWithSetup(std::optional<std::vector<uint8_t>> Setup,
                     std::vector<sim::FaultSpec> Faults = {}) {
  ScenarioOptions Options;
  Options.Setup = std::move(Setup);
  Options.Faults = std::move(Faults);
  auto Boot = std::make_unique<Scenario>(Options);
  pi::Expected<pi::Done> Prepared = Boot->Prepare();
  EXPECT_TRUE(Prepared.Ok()) << Prepared.Error().Message;
  Boot->Firmware().Mmio().SetIndirectRegister(kPortDisable, kBeforeBoot);
  Boot->InstallDeviceList();
  EXPECT_EQ(Boot->RunEntry(), EFI_SUCCESS);
  PortFlags Flags{};
  EXPECT_NE(gSbDriver.BoardConfig, nullptr);
  if (gSbDriver.BoardConfig != nullptr) {
    std::copy(std::begin(gSbDriver.BoardConfig->UsbPortEnable),
              std::end(gSbDriver.BoardConfig->UsbPortEnable), Flags.begin());
  }
  sim::ScenarioReport Report = Boot->Report();
  return {std::move(Boot), std::move(Report), Flags};
}

std::vector<MmioAccess> PortDisableWrite(uint32_t Value) {
  return {{MmioAccess::Op::Write, kIndex, kPortDisable},
          {MmioAccess::Op::Read, kData, kBeforeBoot},
          {MmioAccess::Op::Write, kIndex, kPortDisable},
          {MmioAccess::Op::Write, kData, Value}};
}

std::vector<uint8_t> SetupOfSize(size_t Size, uint8_t Fill) {
  return std::vector<uint8_t>(Size, Fill);
}

constexpr PortFlags kDefaults = {1, 1, 1, 1, 1, 1, 1, 1};

struct MaskRow {
  std::array<uint8_t, 4> Setup;
  uint32_t Written;  // 0: nothing written
};

// The case's name: the four Setup flags, such as Setup_0_1_1_1.
std::string RowName(const MaskRow &Row) {
  std::string Name = "Setup";
  for (uint8_t Flag : Row.Setup) {
    Name += "_" + std::to_string(Flag);
  }
  return Name;
}

void PrintTo(const MaskRow &Row, std::ostream *Out) {
  *Out << RowName(Row);
}

class UsbMaskTest : public ::testing::TestWithParam<MaskRow> {};

TEST_P(UsbMaskTest, WritesTheMaskTwiceWithExactlyFourAccesses) {
  const MaskRow &Row = GetParam();
  Booted Run = BootWithSetup(ScenarioOptions::SetupWithUsb(Row.Setup));
  if (Row.Written == 0) {
    EXPECT_TRUE(Run.Report.Mmio.empty());
    EXPECT_EQ(Run.Report.IndirectRegisters.at(kPortDisable), kBeforeBoot);
  } else {
    EXPECT_EQ(Run.Report.Mmio, PortDisableWrite(Row.Written));
    EXPECT_EQ(Run.Report.IndirectRegisters.at(kPortDisable), Row.Written);
  }
}

INSTANTIATE_TEST_SUITE_P(Rows, UsbMaskTest,
                         ::testing::Values(MaskRow{{1, 1, 1, 1}, 0}, MaskRow{{2, 7, 0xFF, 1}, 0},
                                           MaskRow{{0, 1, 1, 1}, 0x00010001},
                                           MaskRow{{1, 0, 1, 1}, 0x00020002},
                                           MaskRow{{0, 1, 0, 1}, 0x00050005},
                                           MaskRow{{0, 0, 0, 0}, 0x000F000F}),
                         [](const auto &Info) { return RowName(Info.param); });

TEST(BoardSetupTest, CopiesOnlyBytes70To73) {
  std::vector<uint8_t> Setup = ScenarioOptions::SetupWithUsb({1, 0, 2, 1});
  Setup[69] = 0;  // neighbours on both sides stay out of the record
  std::fill(Setup.begin() + 74, Setup.begin() + 78, 0);
  Booted Run = BootWithSetup(Setup);
  EXPECT_EQ(Run.Flags, (PortFlags{1, 0, 2, 1, 1, 1, 1, 1}));
  EXPECT_EQ(Run.Report.Mmio, PortDisableWrite(0x00020002));
}

// Every way of not getting a usable Setup image leaves the defaults: all
// eight ports enabled, and no hardware access at all.
struct UnusableSetup {
  const char *Name;
  std::optional<std::vector<uint8_t>> Setup;
  std::vector<sim::FaultSpec> Faults;
};

class UnusableSetupTest : public ::testing::TestWithParam<UnusableSetup> {};

void PrintTo(const UnusableSetup &Case, std::ostream *Out) {
  *Out << Case.Name;
}

TEST_P(UnusableSetupTest, KeepsTheDefaults) {
  Booted Run = BootWithSetup(GetParam().Setup, GetParam().Faults);
  EXPECT_EQ(Run.Flags, kDefaults);
  EXPECT_TRUE(Run.Report.Mmio.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UnusableSetupTest,
    ::testing::Values(UnusableSetup{"Missing", std::nullopt, {}},
                      // One byte more than the buffer: EFI_BUFFER_TOO_SMALL.
                      UnusableSetup{"TooLarge", SetupOfSize(433, 0), {}},
                      // Too short to hold port 3's flag.
                      UnusableSetup{"Short", SetupOfSize(73, 0), {}},
                      UnusableSetup{"Empty", SetupOfSize(0, 0), {}},
                      UnusableSetup{"ReadFails", SetupOfSize(432, 0), {{Service::GetVariable, 1}}},
                      // GetPtr 1 is the gate, 2 to 4 the Orrelid, Tolvermin
                      // and Quenlar hooks: the Quenlar hook sees no board.
                      UnusableSetup{
                          "NoBoardNameInHook", SetupOfSize(432, 0), {{Service::GetPtr, 4}}}),
    [](const auto &Info) { return std::string(Info.param.Name); });

TEST(BoardSetupTest, SeventyFourBytesHoldAllFourFlags) {
  Booted Run = BootWithSetup(SetupOfSize(74, 0));
  EXPECT_EQ(Run.Flags, (PortFlags{0, 0, 0, 0, 1, 1, 1, 1}));
  EXPECT_EQ(Run.Report.Mmio, PortDisableWrite(0x000F000F));
}

TEST(BoardSetupTest, ReadsSetupOnceIntoAFullSizeBuffer) {
  Booted Run = BootWithSetup(ScenarioOptions::SetupWithUsb({1, 1, 1, 1}));
  EXPECT_EQ(Run.Boot->Firmware().Calls(Service::GetVariable), 1u);
  // A 432-byte variable fits exactly, so the read succeeded and its flags
  // were used: check with one disabled port.
  Booted Disabled = BootWithSetup(ScenarioOptions::SetupWithUsb({1, 1, 1, 0}));
  EXPECT_EQ(Disabled.Report.Mmio, PortDisableWrite(0x00080008));
}

// The table order is fixed, and only position 3 (the Quenlar hook) copies
// anything on this board.
TEST(BoardSetupTest, HookTableActsOnlyThroughTheQuenlarHook) {
  Scenario Boot(ScenarioOptions{});
  pi::Expected<pi::Done> Prepared = Boot.Prepare();
  ASSERT_TRUE(Prepared.Ok()) << Prepared.Error().Message;
  Boot.Firmware().Activate();
  std::vector<uint8_t> Setup = ScenarioOptions::SetupWithUsb({7, 7, 7, 7});
  for (size_t Position = 0; Position < 7; Position++) {
    if (Position == 6) {
      EXPECT_EQ(BoardHookTable[Position], nullptr);
      break;
    }
    ASSERT_NE(BoardHookTable[Position], nullptr);
    SbBoardConfig Config = {{9, 9, 9, 9, 9, 9, 9, 9}};
    BoardHookTable[Position](gRuntimeServices, &Config, Setup.data(), 0);
    PortFlags Expected =
        Position == 2 ? PortFlags{7, 7, 7, 7, 9, 9, 9, 9} : PortFlags{9, 9, 9, 9, 9, 9, 9, 9};
    EXPECT_EQ(std::to_array(Config.UsbPortEnable), Expected) << "position " << Position + 1;
    // A null Setup image never touches the record.
    SbBoardConfig Untouched = {{9, 9, 9, 9, 9, 9, 9, 9}};
    BoardHookTable[Position](gRuntimeServices, &Untouched, nullptr, 0);
    EXPECT_EQ(std::to_array(Untouched.UsbPortEnable), (PortFlags{9, 9, 9, 9, 9, 9, 9, 9}));
  }
}

TEST(UsbPortDisableTest, FlagsFourToSevenDoNotCount) {
  SbBoardConfig Config = {{1, 1, 1, 1, 0, 0, 0, 0}};
  EXPECT_EQ(UsbPortDisableMask(&Config), 0u);
  Config = {{0, 2, 0, 1, 0, 0, 0, 0}};
  EXPECT_EQ(UsbPortDisableMask(&Config), 0x5u);
}

TEST(UsbPortDisableTest, WriteDoesNotDependOnTheWindowReservation) {
  ScenarioOptions Options;
  Options.Setup = ScenarioOptions::SetupWithUsb({0, 1, 1, 1});
  Options.Windows[0] = sim::WindowState::AllocFails;
  Scenario Boot(Options);
  pi::Expected<pi::Done> Ran = Boot.Run();
  ASSERT_TRUE(Ran.Ok()) << Ran.Error().Message;
  sim::ScenarioReport Report = Boot.Report();
  EXPECT_EQ(Report.IndirectRegisters.at(kPortDisable), 0x00010001u);
  EXPECT_EQ(Report.Mmio.size(), 4u);
}

}  // namespace
