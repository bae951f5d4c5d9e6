// Scenario files: strict reading with the JSON path in every error, the
// platform and timeline they describe, the expected-outcome comparison and
// dxe-sim's --scenario option.
#include "host/scenario/scenario_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "command_run.h"
#include "host/scenario/expected_outcome.h"
#include "test_paths.h"

namespace {

namespace fs = std::filesystem;
using sim::Json;

// One rejected input. The texts differ in what is wrong with them, and Name identifies the entry
// when a check fails.
struct BadFile {
  const char *Name;
  const char *Text;
  // Starts with the JSON path of the bad value, where there is one. Only this beginning is
  // compared, so the tail of a long message, such as a list of accepted names, may change freely.
  const char *Message;  // the start of the error
};

// Each text holds a single mistake, so the error cannot come from another rule. In
// PatchPastTheEnd, for example, two bytes at offset 1 end at 3, past the size of 2. In NotJson the
// error is at byte 2, just after the only character.
const BadFile kBadFiles[] = {
    {"NotJson", "{", "not JSON: byte 2"},
    {"TopLevelKey", R"({"platfrom": {}})", "$: unknown key \"platfrom\""},
    {"PlatformKey", R"({"platform": {"boards": "x"}})", "$.platform: unknown key \"boards\""},
    {"BoardType", R"({"platform": {"board": 7}})", "$.platform.board: expected a string"},
    {"RangeKey",
     R"({"platform": {"gcd_memory": [{"base": 0, "length": 1, "type": "Reserved", "own": 1}]}})",
     "$.platform.gcd_memory[0]: unknown key \"own\""},
    {"RangeTypeName", R"({"platform": {"gcd_memory": [{"base": 0, "length": 1, "type": "Mmio"}]}})",
     "$.platform.gcd_memory[0].type: \"Mmio\" is none of NonExistent, Reserved"},
    {"IoRangeHasNoCapabilities",
     R"({"platform": {"gcd_io": [{"base": 0, "length": 1, "type": "Io", "capabilities": 1}]}})",
     "$.platform.gcd_io[0]: unknown key \"capabilities\""},
    {"Owner",
     R"({"platform": {"gcd_io": [{"base": 0, "length": 1, "type": "Io", "owner": "me"}]}})",
     "$.platform.gcd_io[0].owner: \"me\" is none of none, driver, other"},
    {"NumberText", R"({"platform": {"gcd_io": [{"base": "0x1G", "length": 1, "type": "Io"}]}})",
     "$.platform.gcd_io[0].base: \"0x1G\" is not a decimal or 0x-hexadecimal number"},
    {"NegativeNumber", R"({"platform": {"gcd_io": [{"base": -1, "length": 1, "type": "Io"}]}})",
     "$.platform.gcd_io[0].base: expected an unsigned number"},
    {"MissingKey", R"({"platform": {"gcd_io": [{"base": 0, "type": "Io"}]}})",
     "$.platform.gcd_io[0]: the key \"length\" is missing"},
    {"PatchPastTheEnd",
     R"({"platform": {"variables": [{"name": "Setup", "guid": "EC87D643-EBA4-4BB5-A1E5-3F3E36B20DA9",
         "attributes": 7, "size": 2, "patch": [{"offset": 1, "bytes": "0101"}]}]}})",
     "$.platform.variables[0].patch[0]: the bytes end past the variable's size"},
    {"Guid", R"({"platform": {"configuration_table": [{"guid": "05AD34BA", "table": "null"}]}})",
     "$.platform.configuration_table[0].guid: \"05AD34BA\" is not a GUID"},
    {"StepWord", R"({"timeline": [{"install": "usb"}]})",
     "$.timeline[0].install: \"usb\" is none of device-list, pci-io, awaited, pcd"},
    {"StepOfTwoKeys", R"({"timeline": [{"install": "pcd", "set_board": "X"}]})",
     "$.timeline[0]: a step is one of"},
    {"SignalGroup", R"({"before_entry": [{"signal": "exit-boot-services"}]})",
     "$.before_entry[0].signal: the one group"},
    {"FaultService", R"({"faults": [{"service": "GetTime", "call": 1}]})",
     "$.faults[0].service: \"GetTime\" is no service that can fail"},
    {"FaultCall", R"({"faults": [{"service": "GetVariable", "call": 0}]})",
     "$.faults[0].call: calls count from 1"},
    {"FaultStatus", R"({"faults": [{"service": "GetVariable", "call": 1, "status": "WARN"}]})",
     "$.faults[0].status: \"WARN\" is no status name"},
    {"Expect", R"({"expect": []})", "$.expect: expected an object"},
};

TEST(ScenarioFileTest, StrictReadingNamesTheJsonPathOfEachBadValue) {
  for (const BadFile &Case : kBadFiles) {
    pi::Expected<sim::ScenarioFile> File = sim::ParseScenarioFile(Case.Text);
    ASSERT_FALSE(File.Ok()) << Case.Name << ": read without an error";
    EXPECT_EQ(File.Error().Message.rfind(Case.Message, 0), 0u)
        << Case.Name << ": " << File.Error().Message;
  }
}

std::string Repeated(const std::string &Text, size_t Count) {
  std::string Result;
  for (size_t Index = 0; Index < Count; Index++) {
    Result += Text;
  }
  return Result;
}

// What a JSON reader lets through and a scenario must not: a repeated key
// (the last would win, the first be dropped unseen), nesting past 64 levels
// (the readers walk it recursively), a number beyond a double, a document
// past 8 MiB. Each is refused with its whole message.
TEST(ScenarioFileTest, RefusesRepeatedKeysDeepNestingHugeNumbersAndHugeFiles) {
  struct Case {
    const char *Name;
    std::string Text;
    std::string Message;
  };
  const Case Cases[] = {
      {"RepeatedExpect", R"({"expect": {"open_events": 1}, "expect": {}})",
       "$.expect: the key appears a second time in its object; each key may appear once"},
      {"RepeatedKeyInAnArray", R"({"faults": [{"service": "GetVariable", "call": 1, "call": 2}]})",
       "$.faults[0].call: the key appears a second time in its object; each key may appear "
       "once"},
      // 64 arrays nest as deep as allowed; the reader then finds no object.
      {"SixtyFourLevels", Repeated("[", 64) + Repeated("]", 64),
       "$: expected an object, not array"},
      {"SixtyFiveLevels", Repeated("[", 65) + Repeated("]", 65),
       "$" + Repeated("[0]", 64) + ": arrays and objects nest deeper than 64 levels"},
      {"DeepExpect",
       R"({"expect": {"a": [1, )" + Repeated("[", 80000) + Repeated("]", 80000) + "]}}",
       "$.expect.a[1]" + Repeated("[0]", 61) + ": arrays and objects nest deeper than 64 levels"},
      {"BeyondADouble", R"({"faults": [{"service": "GetVariable", "call": 1e400}]})",
       "$.faults[0].call: the number 1e400 is beyond the range of a double"},
      {"BeyondADoubleInAnArray", R"({"expect": {"mmio": [0, -1e999]}})",
       "$.expect.mmio[1]: the number -1e999 is beyond the range of a double"},
      {"HexBeyondSixtyFourBits",
       R"({"faults": [{"service": "GetVariable", "call": 1, "status": "0x1"}],
                              "platform": {"gcd_io": [{"base": "0x10000000000000000",
                                                       "length": 1, "type": "Io"}]}})",
       "$.platform.gcd_io[0].base: \"0x10000000000000000\" is not a decimal or 0x-hexadecimal "
       "number"},
      {"AttributesPastThirtyTwoBits",
       R"({"platform": {"variables": [{"name": "Setup", "guid": "EC87D643-EBA4-4BB5-A1E5-3F3E36B20DA9",
           "attributes": 4294967296}]}})",
       "$.platform.variables[0].attributes: 4294967296 is larger than 4294967295"},
      {"EightMiBAndOne", R"({"description": ")" + std::string((8u << 20) - 18, 'x') + R"("})",
       "the document has 8388609 bytes, more than the limit of 8388608"},
  };
  for (const Case &Each : Cases) {
    pi::Expected<sim::ScenarioFile> File = sim::ParseScenarioFile(Each.Text);
    ASSERT_FALSE(File.Ok()) << Each.Name << ": read without an error";
    EXPECT_EQ(File.Error().Message, Each.Message) << Each.Name;
  }
  // Exactly 8 MiB is read.
  EXPECT_TRUE(
      sim::ParseScenarioFile(R"({"description": ")" + std::string((8u << 20) - 19, 'x') + R"("})")
          .Ok());
}

TEST(ScenarioFileTest, FileDescribesPlatformTimelineAndFaults) {
  const pi::Expected<sim::ScenarioFile> Read = sim::ParseScenarioFile(R"({
    "description": "d",
    "platform": {
      "board": "Brivet", "pcd_protocol": false, "status_code_protocol": false,
      "pcd_pointers": [{"token": 2, "bytes": "41 00"}],
      "variables": [{"name": "Setup", "guid": "EC87D643-EBA4-4BB5-A1E5-3F3E36B20DA9",
                     "attributes": "0x3", "bytes": "FF", "size": 74,
                     "patch": [{"offset": 70, "bytes": "01 00 01 01"}]}],
      "configuration_table": [{"guid": "05AD34BA-6F02-4214-952E-4DA0398E2BB9", "table": "null"}],
      "gcd_memory": [{"base": "0xFEDD0000", "length": 16384, "type": "MemoryMappedIo",
                      "capabilities": "0x1", "attributes": "0x1", "owner": "other"}],
      "gcd_io": [{"base": "0xCF8", "length": "8", "type": "Reserved"}],
      "allocation_faults": [{"base": "0xFEDCA000", "status": "EFI_DEVICE_ERROR"}]
    },
    "before_entry": [{"signal": "ready-to-boot"}],
    "timeline": [{"install": "pcd"}, {"set_board": "Quenlar"}, {"install": "device-list"}],
    "faults": [{"service": "GetVariable", "call": 1, "status": "EFI_WARN_STALE_DATA"}],
    "expect": {"errors": []}
  })");
  ASSERT_TRUE(Read.Ok()) << Read.Error().Message;
  const sim::ScenarioFile &File = *Read;
  const sim::ScenarioOptions &Options = File.Options;
  EXPECT_EQ(File.Description, "d");
  EXPECT_EQ(Options.Board, u"Brivet");
  EXPECT_TRUE(Options.Pcd);
  EXPECT_TRUE(Options.PcdLate);
  EXPECT_FALSE(Options.StatusCode);
  ASSERT_EQ(Options.PcdPointers.size(), 1u);
  EXPECT_EQ(Options.PcdPointers[0].Token, 2u);
  EXPECT_EQ(Options.PcdPointers[0].Value, (std::vector<uint8_t>{0x41, 0x00}));
  EXPECT_FALSE(Options.Setup.has_value());
  ASSERT_EQ(Options.Variables.size(), 1u);
  std::vector<uint8_t> Setup(74, 0);
  Setup[0] = 0xFF;
  Setup[70] = 1;
  Setup[72] = 1;
  Setup[73] = 1;
  EXPECT_EQ(Options.Variables[0].Data, Setup);
  EXPECT_EQ(Options.Variables[0].Attributes, 3u);
  ASSERT_TRUE(Options.ConfigurationTables.has_value());
  ASSERT_EQ(Options.ConfigurationTables->size(), 1u);
  EXPECT_EQ((*Options.ConfigurationTables)[0].Table, sim::ConfigTableKind::Null);
  ASSERT_EQ(Options.GcdMemory.size(), 1u);
  const sim::GcdSpaceSpec &Gap = Options.GcdMemory[0];
  EXPECT_EQ(Gap.Base, 0xFEDD0000u);
  EXPECT_EQ(Gap.Length, 0x4000u);
  EXPECT_EQ(Gap.Type, 3u);
  EXPECT_EQ(Gap.Capabilities, 1u);
  EXPECT_EQ(Gap.Attributes, std::optional<uint64_t>(1));
  EXPECT_EQ(Gap.Owner, sim::GcdOwner::Other);
  ASSERT_EQ(Options.GcdIo.size(), 1u);
  EXPECT_EQ(Options.GcdIo[0].Type, 1u);
  ASSERT_EQ(Options.AllocationFaults.size(), 1u);
  EXPECT_EQ(Options.AllocationFaults[0].Status, EFI_DEVICE_ERROR);
  using sim::BootStep;
  const std::vector<sim::TimelineStep> Steps = {{BootStep::SignalReadyToBoot, {}},
                                                {BootStep::RunEntry, {}},
                                                {BootStep::InstallPcd, {}},
                                                {BootStep::SetBoardName, u"Quenlar"},
                                                {BootStep::InstallDeviceList, {}}};
  EXPECT_EQ(Options.Steps, std::optional(Steps));
  ASSERT_EQ(Options.Faults.size(), 1u);
  EXPECT_EQ(Options.Faults[0].Called, sim::Service::GetVariable);
  EXPECT_EQ(Options.Faults[0].Status, EFI_WARN_STALE_DATA);
  EXPECT_EQ(File.Expected, Json::parse(R"({"errors": []})"));
}

TEST(ExpectedOutcomeTest, ComparesTheExpectedKeysOnlyAndArraysWhole) {
  const Json Report = Json::parse(R"({"a": 1, "b": {"c": "x", "d": [1, 2]},
                                      "e": [{"f": 1, "g": 2}], "h": null, "i": {}, "j": []})");
  struct Case {
    const char *Expected;
    std::vector<std::string> Differences;
  };
  const Case Cases[] = {
      {R"({})", {}},
      {R"({"a": 1, "b": {"c": "x"}, "e": [{"g": 2}]})", {}},
      {R"({"a": 2})", {"$.expect.a: expected 2, the report has 1"}},
      {R"({"b": {"d": [1]}})", {"$.expect.b.d: expected 1 element(s), the report has 2: [1,2]"}},
      {R"({"b": {"d": [1, 3]}})", {"$.expect.b.d[1]: expected 3, the report has 2"}},
      {R"({"e": [{"f": 0}], "h": {"i": 1}})",
       {"$.expect.e[0].f: expected 0, the report has 1",
        "$.expect.h: expected {\"i\":1}, the report has null"}},
      // A key the report lacks is one difference among the others.
      {R"({"a": 2, "b": {"z": 1, "c": "y"}, "q": []})",
       {"$.expect.a: expected 2, the report has 1",
        "$.expect.b.z: expected 1, the report has no such key",
        "$.expect.b.c: expected \"y\", the report has \"x\"",
        "$.expect.q: expected [], the report has no such key"}},
      // An empty object or array says "empty"; the whole expect, empty,
      // compares nothing.
      {R"({"b": {}})", {"$.expect.b: expected {}, the report has {\"c\":\"x\",\"d\":[1,2]}"}},
      {R"({"b": {"d": []}})", {"$.expect.b.d: expected 0 element(s), the report has 2: [1,2]"}},
      {R"({"e": [{}]})", {"$.expect.e[0]: expected {}, the report has {\"f\":1,\"g\":2}"}},
      {R"({"i": {}, "j": []})", {}},
  };
  for (const Case &Each : Cases) {
    pi::Expected<std::vector<std::string>> Differences =
        sim::OutcomeDifferences(Json::parse(Each.Expected), Report);
    ASSERT_TRUE(Differences.Ok()) << Each.Expected << ": " << Differences.Error().Message;
    EXPECT_EQ(*Differences, Each.Differences) << Each.Expected;
  }
}

// A hand-made timeline of a driver that publishes the device list before it
// claims the windows: the order rule finds it, names both events and their
// numbers, and checks each chain link by link.
TEST(ExpectedOrderTest, EachChainInOrderOrADifference) {
  const Json Report = Json::parse(R"({"a": 1, "timeline": [
      {"seq": 1, "kind": "step", "name": "entry"},
      {"seq": 2, "kind": "status_code", "name": "progress"},
      {"seq": 3, "kind": "device_list", "name": "list"},
      {"seq": 4, "kind": "device_list", "name": "count"},
      {"seq": 5, "kind": "gcd", "name": "AllocateMemorySpace"},
      {"seq": 6, "kind": "gcd", "name": "AllocateMemorySpace"},
      {"seq": 7, "kind": "mmio", "name": "write"}]})");
  struct Case {
    const char *Expected;
    std::vector<std::string> Differences;
  };
  const Case Cases[] = {
      {R"({"order": []})", {}},
      {R"({"order": [["status_code:progress", "gcd:AllocateMemorySpace", "mmio:write"]]})", {}},
      {R"({"order": [["step", "device_list:list", "device_list:count"]]})", {}},
      {R"({"order": [["gcd:AllocateMemorySpace", "device_list"]]})",
       {"$.expect.order[0]: expected gcd:AllocateMemorySpace before device_list, but "
        "gcd:AllocateMemorySpace at seq 6 comes after device_list at seq 3"}},
      // The chain is checked link by link: only the second link is wrong.
      {R"({"order": [["status_code", "gcd", "device_list:count"]]})",
       {"$.expect.order[0]: expected gcd before device_list:count, but gcd at seq 6 comes after "
        "device_list:count at seq 4"}},
      {R"({"order": [["gcd#1", "mmio"], ["gcd:AllocateMemorySpace#2", "gcd#1"]]})",
       {"$.expect.order[1]: expected gcd:AllocateMemorySpace#2 before gcd#1, but "
        "gcd:AllocateMemorySpace#2 at seq 6 comes after gcd#1 at seq 5"}},
      // An event the timeline lacks is a difference of its own.
      {R"({"order": [["step:entry", "notify"], ["mmio:write#2", "mmio"]]})",
       {"$.expect.order[0]: the timeline has no event notify",
        "$.expect.order[1]: the timeline has no event mmio:write#2"}},
      // The rest of the expected outcome is compared as always.
      {R"({"a": 2, "order": [["device_list:list", "device_list:count"]]})",
       {"$.expect.a: expected 2, the report has 1"}},
  };
  for (const Case &Each : Cases) {
    pi::Expected<std::vector<std::string>> Differences =
        sim::OutcomeDifferences(Json::parse(Each.Expected), Report);
    ASSERT_TRUE(Differences.Ok()) << Each.Expected << ": " << Differences.Error().Message;
    EXPECT_EQ(*Differences, Each.Differences) << Each.Expected;
  }
  const struct {
    const char *Expected;
    const char *Error;
  } Malformed[] = {
      {R"({"order": {"a": "b"}})", "$.expect.order: expected a list of lists of event names"},
      {R"({"order": [["gcd"]]})", "$.expect.order[0]: expected a list of two or more event names"},
      {R"({"order": [["gcd", 1]]})",
       "$.expect.order[0][1]: expected an event name such as \"gcd\" or \"mmio:write\""},
      {R"({"order": [["gcd#0", "mmio"]]})", "$.expect.order[0][0]: \"gcd#0\": #N counts from 1"},
      {R"({"order": [["gcd", ":write"]]})",
       "$.expect.order[0][1]: \":write\" is no KIND, KIND:NAME or KIND:NAME#N"},
  };
  for (const auto &Each : Malformed) {
    pi::Expected<std::vector<std::string>> Differences =
        sim::OutcomeDifferences(Json::parse(Each.Expected), Report);
    ASSERT_FALSE(Differences.Ok()) << Each.Expected;
    EXPECT_EQ(Differences.Error().Message, Each.Error);
  }
}

// Runs the real dxe-sim on scenario files written to a scratch directory that is made afresh for
// each test.
class ScenarioToolTest : public ::testing::Test {
 protected:
  void SetUp() override { Work = TestScratchDir("scenario_tool"); }
  void TearDown() override {
    // After a failure the directory stays on disk, with the scenario files that led to it.
    if (!HasFailure()) {
      fs::remove_all(Work);
    }
  }
  CommandRun Run(const std::vector<std::string> &Arguments) {
    return RunCommand(BinDir() / "dxe-sim", Arguments, Work);
  }
  // Returns the path in the form the tests pass on to dxe-sim, which repeats it in its messages;
  // the exact comparisons of standard error rely on that.
  std::string Write(const std::string &Name, const std::string &Text) {
    WriteTextFile(Work / Name, Text);
    return (Work / Name).string();
  }
  fs::path Work;
};

TEST_F(ScenarioToolTest, UnexpectedOutcomeExitsWithFourAndNamesEachDifference) {
  // Two expectations are wrong at once, so the test also shows that the tool does not stop at the
  // first difference. Of entry_status only the name is given, which leaves its other keys
  // unchecked.
  const std::string File = Write("s.json", R"({"expect": {"entry_status": {"name": "EFI_TIMEOUT"},
                                               "open_events": 0}})");
  const CommandRun Result = Run({"--scenario", File});
  // Status 4 is kept for a boot that ran but did not match its expectation; unreadable or
  // contradictory input exits with 2, as the next test shows.
  EXPECT_EQ(Result.Status, 4) << Result.Err;
  EXPECT_NE(Result.Err.find("$.expect.entry_status.name: expected \"EFI_TIMEOUT\", the report "
                            "has \"EFI_SUCCESS\""),
            std::string::npos)
      << Result.Err;
  // Only the entry point runs, without DeviceListProtocol: the PCI I/O event, the two
  // ready-to-boot events and the device list notification stay open.
  EXPECT_NE(Result.Err.find("$.expect.open_events: expected 0, the report has 4"),
            std::string::npos)
      << Result.Err;
}

// A key the report lacks (a register never written, a misspelt key) is a
// difference, listed with every other; "{}" asks for an empty object.
TEST_F(ScenarioToolTest, MissingKeysAndEmptyObjectsAreDifferences) {
  const std::string File = Write("missing.json", R"({"expect": {
      "indirect_registers": {"0x00000031": "0x00000001"},
      "no_such_key": 1,
      "open_events": 0,
      "errors": []}})");
  CommandRun Result = Run({"--scenario", File});
  EXPECT_EQ(Result.Status, 4) << Result.Err;
  EXPECT_EQ(Result.Err, "dxe-sim: " + File +
                            ": the report differs from the expected outcome:\n"
                            "  $.expect.indirect_registers.0x00000031: expected \"0x00000001\", "
                            "the report has no such key\n"
                            "  $.expect.no_such_key: expected 1, the report has no such key\n"
                            "  $.expect.open_events: expected 0, the report has 4\n");

  // With USB port 1 off the driver writes an indirect register: "{}" is not
  // the outcome.
  const std::string Empty = Write("empty.json", R"({
    "platform": {"variables": [{"name": "Setup", "guid": "EC87D643-EBA4-4BB5-A1E5-3F3E36B20DA9",
                                "attributes": 7, "size": 432,
                                "patch": [{"offset": 70, "bytes": "01000101"}]}]},
    "expect": {"indirect_registers": {}}})");
  Result = Run({"--scenario", Empty});
  EXPECT_EQ(Result.Status, 4) << Result.Err;
  EXPECT_NE(Result.Err.find("  $.expect.indirect_registers: expected {}, the report has {\""),
            std::string::npos)
      << Result.Err;
  // With every port on it writes none.
  const std::string Other = Write("other.json", R"({"expect": {"indirect_registers": {}}})");
  Result = Run({"--scenario", Other});
  EXPECT_EQ(Result.Status, 0) << Result.Err;
}

// On the real driver: its order holds, the reverse is a difference (status
// 4) named with the others.
TEST_F(ScenarioToolTest, OrderOfTheBootIsComparedWithTheTimeline) {
  const std::string Right = Write("right.json", R"({"before_entry": [{"install": "device-list"}],
      "expect": {"order": [
      ["status_code:progress", "service:GetVariable", "gcd:AllocateMemorySpace",
       "device_list:list", "device_list:count"]]}})");
  CommandRun Result = Run({"--scenario", Right});
  EXPECT_EQ(Result.Status, 0) << Result.Err;
  const std::string Wrong = Write("wrong.json", R"({"before_entry": [{"install": "device-list"}],
      "expect": {"open_events": 9,
      "order": [["device_list", "gcd:AllocateMemorySpace"]]}})");
  Result = Run({"--scenario", Wrong});
  EXPECT_EQ(Result.Status, 4) << Result.Err;
  EXPECT_NE(Result.Err.find("  $.expect.order[0]: expected device_list before "
                            "gcd:AllocateMemorySpace, but device_list at seq "),
            std::string::npos)
      << Result.Err;
  EXPECT_NE(Result.Err.find("  $.expect.open_events: expected 9"), std::string::npos) << Result.Err;
}

TEST_F(ScenarioToolTest, BadFilesAndCombinationsAreInputErrors) {
  const std::string Bad = Write("bad.json", R"({"timeline": [{"install": 1}]})");
  CommandRun Result = Run({"--scenario", Bad});
  EXPECT_EQ(Result.Status, 2);
  EXPECT_EQ(Result.Err,
            "dxe-sim: " + Bad + ": $.timeline[0].install: expected a string, not number\n");

  const std::string Good = Write("good.json", "{}");
  Result = Run({"--scenario", Good, "--usb", "1,0,1,1"});
  EXPECT_EQ(Result.Status, 2);
  EXPECT_NE(Result.Err.find("--usb cannot be combined with --scenario"), std::string::npos)
      << Result.Err;
  EXPECT_EQ(Run({"--scenario", (Work / "missing.json").string()}).Status, 2);
}

// The reader's refusals reach the command line as input errors, each with
// the file and the JSON path: none ends dxe-sim without a message.
TEST_F(ScenarioToolTest, RepeatedKeysDeepNestingAndHugeNumbersExitWithTwo) {
  struct Case {
    const char *Name;
    std::string Text;
    std::string Message;
  };
  const Case Cases[] = {
      {"repeated.json", R"({"expect": {"open_events": 1}, "expect": {}})",
       "$.expect: the key appears a second time in its object; each key may appear once"},
      {"deep.json", R"({"expect": {"a": )" + Repeated("[", 80000) + Repeated("]", 80000) + "}}",
       "$.expect.a" + Repeated("[0]", 62) + ": arrays and objects nest deeper than 64 levels"},
      {"huge.json", R"({"faults": [{"service": "GetVariable", "call": 1e400}]})",
       "$.faults[0].call: the number 1e400 is beyond the range of a double"},
  };
  for (const Case &Each : Cases) {
    const std::string File = Write(Each.Name, Each.Text);
    const CommandRun Result = Run({"--scenario", File});
    EXPECT_EQ(Result.Status, 2) << Each.Name;
    EXPECT_EQ(Result.Out, "") << Each.Name;
    EXPECT_EQ(Result.Err, "dxe-sim: " + File + ": " + Each.Message + "\n") << Each.Name;
  }
}

// Each device-list install watches a page of its own: nine of them, more
// than the eight ranges the page traps once held, boot on both builds (the
// image adds its own MMIO trap) with the same report and no error.
TEST_F(ScenarioToolTest, NineDeviceListInstallsBootOnBothBuilds) {
  std::string Steps;
  for (int Install = 0; Install < 9; Install++) {
    Steps += std::string(Steps.empty() ? "" : ", ") + R"({"install": "device-list"})";
  }
  const std::string File =
      Write("nine.json", R"({"before_entry": [)" + Steps + R"(], "expect": {"errors": []}})");
  const CommandRun Linked = Run({"--json", "--scenario", File});
  EXPECT_EQ(Linked.Status, 0) << Linked.Err;
  EXPECT_EQ(Linked.Err, "");
  const fs::path Image = BuildDir() / "efi/QuenlarSbDxe.efi";
  if (!fs::exists(Image)) {
    GTEST_SKIP() << "the image is not built in this configuration";
  }
  const CommandRun FromImage = Run({"--json", "--scenario", File, "--efi", Image.string()});
  EXPECT_EQ(FromImage.Status, 0) << FromImage.Err;
  EXPECT_EQ(FromImage.Err, "");
  EXPECT_EQ(FromImage.Out, Linked.Out);
}

// The shorthand options and a file that says the same by hand boot alike.
TEST_F(ScenarioToolTest, ShorthandsAndTheirFileGiveTheSameReport) {
  // Counterpart of the option list below. The patch at offset 70 stands for --usb 1,0,1,1, the
  // range owned by "other" for window 3, and the allocation fault for window 12. The device list
  // arrives after the entry point, awaited comes ahead of pci-io, and the missing signal step
  // matches --no-ready-to-boot.
  const std::string File = Write("same.json", R"({
    "platform": {
      "board": "Quenlar",
      "variables": [{"name": "Setup", "guid": "EC87D643-EBA4-4BB5-A1E5-3F3E36B20DA9",
                     "attributes": 7, "size": 432, "patch": [{"offset": 70, "bytes": "01000101"}]}],
      "gcd_memory": [{"base": "0xFEDC8000", "length": "0x1000", "type": "MemoryMappedIo",
                      "capabilities": "0x800000000000100D", "owner": "other"}],
      "allocation_faults": [{"base": "0xFEDD5000"}]
    },
    "timeline": [{"install": "device-list"}, {"install": "awaited"}, {"install": "pci-io"}],
    "faults": [{"service": "ReportStatusCode", "call": 1, "status": "EFI_DEVICE_ERROR"}]
  })");
  // The status is written DEVICE_ERROR here and EFI_DEVICE_ERROR in the file; both have to name
  // the same fault for the reports to agree.
  const std::vector<std::string> Shorthands = {"--json",   "--usb",
                                               "1,0,1,1",  "--device-list",
                                               "after",    "--awaited",
                                               "before",   "--no-ready-to-boot",
                                               "--window", "3=owned",
                                               "--window", "12=alloc-fails",
                                               "--fail",   "ReportStatusCode:1:DEVICE_ERROR"};
  const CommandRun FromOptions = Run(Shorthands);
  const CommandRun FromFile = Run({"--json", "--scenario", File});
  // Both runs must succeed before their output is compared, as two failures with empty output
  // would be equal as well.
  ASSERT_EQ(FromOptions.Status, 0) << FromOptions.Err;
  ASSERT_EQ(FromFile.Status, 0) << FromFile.Err;
  EXPECT_EQ(FromFile.Out, FromOptions.Out);
  // And the boot is the one asked for: port 1 off, window 3 left to its owner.
  const Json Report = Json::parse(FromFile.Out);
  // Equal reports alone would also result if both runs ignored their settings, so values that
  // depend on them are checked directly.
  EXPECT_EQ(Report["indirect_registers"]["0x16D8012C"], "0x00020002");
  // Shows that the boot really reached the first ReportStatusCode call, so the fault was exercised
  // and not merely listed.
  EXPECT_EQ(Report["faults"][0]["fired"], true);
}

}  // namespace
