// Every firmware call the driver makes, failed in turn: the driver never
// misuses the firmware, never leaves an event armed into an unloaded image,
// and the pool holds exactly what it keeps (its configuration record) and
// what it handed to the device list consumer.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "driver/sb_platform.h"
#include "scenario.h"

namespace {

using sim::InstallTime;
using sim::Scenario;
using sim::ScenarioOptions;

struct Accounting {
  size_t Blocks = 0;
  size_t Bytes = 0;
};

// What the driver may hold at the end, found from the outside: the record
// if it was allocated, and the published array, entries and paths.
Accounting Expected(Scenario &Boot, const sim::ScenarioReport &Report) {
  Accounting Held;
  const sim::SimPool &Pool = Boot.Firmware().Pool();
  if (gSbDriver.BoardConfig != nullptr) {
    Held.Blocks++;
    Held.Bytes += Pool.BlockSize(gSbDriver.BoardConfig);
  }
  sim::DeviceListConsumer *Consumer = Boot.Consumer();
  if (Consumer == nullptr || !Report.DeviceList || !Report.DeviceList->Written ||
      Consumer->Interface()->List == nullptr) {
    return Held;
  }
  DeviceListEntry **List = Consumer->Interface()->List;
  Held.Blocks++;
  Held.Bytes += Pool.BlockSize(List);
  for (size_t Index = 0; Index < Consumer->Interface()->Count; Index++) {
    Held.Blocks++;
    Held.Bytes += Pool.BlockSize(List[Index]);
    if (List[Index]->DevicePath != nullptr) {
      Held.Blocks++;
      Held.Bytes += Pool.BlockSize(List[Index]->DevicePath);
    }
  }
  return Held;
}

ScenarioOptions Base(InstallTime DeviceList) {
  ScenarioOptions Options;
  Options.Setup = ScenarioOptions::SetupWithUsb({0, 1, 1, 1});
  Options.DeviceList = DeviceList;
  return Options;
}

void CheckRun(ScenarioOptions Options, const std::string &Label, bool PersistentPoolFailure = false,
              uint64_t PoolFailAt = 0) {
  SCOPED_TRACE(Label);
  Scenario Boot(Options);
  std::string Error;
  ASSERT_TRUE(Boot.Prepare(Error)) << Error;
  if (PersistentPoolFailure) {
    Boot.Firmware().Pool().FailAllocation(PoolFailAt, true);
  }
  if (Options.DeviceList == InstallTime::Before) {
    Boot.InstallDeviceList();
  }
  EFI_STATUS Status = Boot.RunEntry();
  if (Options.DeviceList == InstallTime::After) {
    Boot.InstallDeviceList();
  }
  Boot.InstallPciIo();
  Boot.InstallAwaited();
  Boot.SignalReadyToBoot();
  sim::ScenarioReport Report = Boot.Report();

  const std::string Service = Options.Faults.empty() ? "" : Options.Faults[0].Service;
  for (const std::string &Problem : Report.Errors) {
    ADD_FAILURE() << Problem;
  }
  EXPECT_EQ(Report.CallsIntoUnloadedImage, 0u);
  if (EFI_ERROR(Status) && Service != "CloseEvent") {
    EXPECT_EQ(Report.OpenEvents, 0u);
  }
  if (Service != "FreePool") {
    Accounting Held = Expected(Boot, Report);
    EXPECT_EQ(Report.LiveBlocks, Held.Blocks);
    EXPECT_EQ(Report.LiveBytes, Held.Bytes);
  }
  if (Report.DeviceList && Report.DeviceList->Written) {
    EXPECT_TRUE(Report.DeviceList->ListWrittenFirst);
    EXPECT_TRUE(Report.DeviceList->OtherBytesIntact);
  }
}

class FaultSweepTest : public ::testing::TestWithParam<InstallTime> {};

TEST_P(FaultSweepTest, EveryCallFailedInTurn) {
  // The calls of a clean boot, per service.
  Scenario Clean(Base(GetParam()));
  std::string Error;
  ASSERT_TRUE(Clean.Run(Error)) << Error;
  for (const std::string &Service : sim::SimFirmware::ServiceNames()) {
    for (uint64_t N = 1; N <= Clean.Firmware().Calls(Service); N++) {
      ScenarioOptions Options = Base(GetParam());
      Options.Faults = {{Service, N}};
      CheckRun(Options, Service + ":" + std::to_string(N));
    }
  }
}

TEST_P(FaultSweepTest, PoolRunsOutFromEachAllocationOn) {
  Scenario Clean(Base(GetParam()));
  std::string Error;
  ASSERT_TRUE(Clean.Run(Error)) << Error;
  for (uint64_t N = 1; N <= Clean.Firmware().Calls("AllocatePool"); N++) {
    CheckRun(Base(GetParam()), "pool exhausted from allocation " + std::to_string(N), true, N);
  }
}

INSTANTIATE_TEST_SUITE_P(DeviceList, FaultSweepTest,
                         ::testing::Values(InstallTime::Before, InstallTime::After),
                         [](const auto &Info) {
                           return Info.param == InstallTime::Before ? "Before" : "After";
                         });

}  // namespace
