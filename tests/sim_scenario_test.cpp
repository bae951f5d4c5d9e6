// The scenario machinery and dxe-sim: the report's JSON schema, the options
// that shape the firmware before boot, and that every scenario starts from a
// freshly loaded driver.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <regex>
#include <string>
#include <vector>

#include "command_run.h"
#include "driver/driver_state.h"
#include "host/scenario/report_strings.h"
#include "host/scenario/scenario.h"
#include "support/firmware_tables.h"
#include "test_paths.h"

namespace {

using sim::InstallTime;
using sim::Scenario;
using sim::ScenarioOptions;
using sim::Service;
using sim::WindowState;

using Json = nlohmann::json;

// The strict parser: it refuses text that is not UTF-8 and decodes every
// escape.
Json Parse(const std::string &Text) {
  // Malformed text makes Json::parse throw, so a broken report fails the calling test without a
  // check of its own.
  return Json::parse(Text);
}

// The one hex width rule: two digits per byte of the field.
bool IsHex(const Json &Value, size_t Bytes) {
  // The type is tested first because get<std::string>() throws on a null or a number. regex_match
  // must match the whole string, so both the width and the upper case count: for Bytes = 8,
  // "0x00000000FEDC2000" passes, while "0xFEDC2000" fails for having 8 digits and not 16.
  return Value.is_string() &&
         std::regex_match(Value.get<std::string>(),
                          std::regex("0x[0-9A-F]{" + std::to_string(2 * Bytes) + "}"));
}

// Base 16 lets stoull skip the 0x prefix. A null value throws here, so callers pass only fields
// that are present.
uint64_t HexValue(const Json &Value) {
  return std::stoull(Value.get<std::string>(), nullptr, 16);
}

std::string RunJson(ScenarioOptions Options) {
  Scenario Boot(std::move(Options));
  pi::Expected<pi::Done> Ran = Boot.Run();
  EXPECT_TRUE(Ran.Ok()) << Ran.Error().Message;
  return sim::ReportJson(Boot.Report());
}

TEST(ScenarioJsonTest, DefaultBootMatchesTheSchema) {
  ScenarioOptions Options;
  Options.Setup = ScenarioOptions::SetupWithUsb({1, 0, 1, 1});
  const Json Report = Parse(RunJson(Options));

  EXPECT_EQ(Report.at("schema"), 2);
  EXPECT_EQ(Report.at("board"), "Quenlar");
  EXPECT_EQ(Report.at("entry_status"),
            Json({{"value", "0x0000000000000000"}, {"name", "EFI_SUCCESS"}}));
  ASSERT_EQ(Report.at("status_codes").size(), 1u);
  const Json &Code = Report.at("status_codes")[0];
  EXPECT_EQ(Code.at("type"), "0x00000001");
  EXPECT_EQ(Code.at("value"), "0x00061008");
  EXPECT_EQ(Code.at("instance"), 0);

  // Every descriptor touching the southbridge region, in address order and
  // without gaps between them.
  const Json &Gcd = Report.at("gcd_memory");
  ASSERT_FALSE(Gcd.empty());
  uint64_t Next = HexValue(Gcd[0].at("base"));
  EXPECT_LE(Next, 0xFEDC0000u);
  const std::vector<std::string> Types = {"NonExistent",    "Reserved",   "SystemMemory",
                                          "MemoryMappedIo", "Persistent", "MoreReliable",
                                          "Unaccepted"};
  for (const Json &Entry : Gcd) {
    for (const char *Key : {"base", "length", "attributes", "capabilities"}) {
      EXPECT_TRUE(IsHex(Entry.at(Key), 8)) << Key << " " << Entry.at(Key);
    }
    EXPECT_EQ(HexValue(Entry.at("base")), Next);
    Next += HexValue(Entry.at("length"));
    EXPECT_NE(std::find(Types.begin(), Types.end(), Entry.at("type")), Types.end());
    EXPECT_TRUE(Entry.at("owner").is_null() || Entry.at("owner") == "driver");
  }
  EXPECT_GT(Next, 0xFEDDFFFFu);
  EXPECT_EQ(Gcd[1].at("base"), "0x00000000FEDC2000");
  EXPECT_EQ(Gcd[1].at("type"), "MemoryMappedIo");
  EXPECT_EQ(Gcd[1].at("attributes"), "0x8000000000000001");
  EXPECT_EQ(Gcd[1].at("capabilities"), "0x800000000000100D");
  EXPECT_EQ(Gcd[1].at("owner"), "driver");

  const Json &Mmio = Report.at("mmio");
  ASSERT_EQ(Mmio.size(), 4u);
  const char *Ops[] = {"write", "read", "write", "write"};
  const char *Addresses[] = {"0x00000000F00000B8", "0x00000000F00000BC", "0x00000000F00000B8",
                             "0x00000000F00000BC"};
  for (size_t Index = 0; Index < 4; Index++) {
    EXPECT_EQ(Mmio[Index].at("op"), Ops[Index]);
    EXPECT_EQ(Mmio[Index].at("address"), Addresses[Index]);
    EXPECT_TRUE(IsHex(Mmio[Index].at("value"), 4));
  }
  EXPECT_EQ(Mmio[3].at("value"), "0x00020002");
  EXPECT_EQ(Report.at("indirect_registers").at("0x16D8012C"), "0x00020002");

  const Json &List = Report.at("device_list");
  EXPECT_EQ(List.at("written"), true);
  EXPECT_EQ(List.at("count"), 1);
  EXPECT_EQ(List.at("list_null"), false);
  ASSERT_EQ(List.at("entries").size(), 1u);
  EXPECT_EQ(List.at("entries")[0].at("attributes"), "0x40");
  EXPECT_EQ(List.at("entries")[0].at("zero"), "0x0000000000000000");
  EXPECT_EQ(List.at("entries")[0].at("device_path"),
            "02010C00D041030A000000000101060001080101060003007FFF0400");
  EXPECT_EQ(List.at("entries")[0].at("bytes"), "40AFAFAFAFAFAFAFPPPPPPPPPPPPPPPP0000000000000000");
  EXPECT_EQ(List.at("entries")[0].at("device_path_text"), "PciRoot(0x0)/Pci(0x8,0x1)/Pci(0x0,0x3)");
  EXPECT_TRUE(List.at("entries")[0].at("device_path_error").is_null());
  EXPECT_EQ(List.at("list_written_first"), true);
  EXPECT_EQ(List.at("other_bytes_intact"), true);

  // Each window added, read and claimed; three pieces of the span read and
  // made uncached; each window given its attributes.
  EXPECT_EQ(Report.at("gcd_calls").size(), 12u * 3 + 3 * 2 + 12);
  EXPECT_EQ(Report.at("driver_calls"),
            // Numbered after the steps install-device-list (1) and entry (2).
            Json::array({{{"function", "DriverEntry"},
                          {"status", {{"value", "0x0000000000000000"}, {"name", "EFI_SUCCESS"}}},
                          {"seq", 3}}}));
  EXPECT_TRUE(Report.at("stop").is_null());

  EXPECT_EQ(Report.at("open_events"), 0);
  EXPECT_EQ(Report.at("calls_into_unloaded_image"), 0);
  EXPECT_EQ(Report.at("pool").at("live_blocks"), 4);
  EXPECT_EQ(Report.at("pool").at("live_bytes"), 68);
  EXPECT_EQ(Report.at("errors"), Json::array());
}

// The keys of a report never depend on what happened: a fact that is
// absent is null. Keys at the top, in the device list and in its entries.
TEST(ScenarioJsonTest, EveryReportHasTheSameKeys) {
  // Json keeps its keys sorted by name, so comparing these lists compares which keys exist and not
  // the order in which the report prints them.
  auto Keys = [](const Json &Object) {
    std::vector<std::string> Names;
    for (const auto &Item : Object.items()) {
      Names.push_back(Item.key());
    }
    return Names;
  };
  const Json Default = Parse(RunJson(ScenarioOptions{}));
  // Each variant takes away a different fact: the board name, the device list protocol, a board
  // the driver acts on, or a successful entry point.
  ScenarioOptions NoPcd;
  NoPcd.Pcd = false;
  ScenarioOptions Never;
  Never.DeviceList = InstallTime::Never;
  ScenarioOptions OtherBoard;
  OtherBoard.Board = u"Brivet";
  ScenarioOptions Failing;
  Failing.Faults = {{Service::CreateEventEx, 2, EFI_TIMEOUT}};
  for (const ScenarioOptions &Options : {NoPcd, Never, OtherBoard, Failing}) {
    const Json Report = Parse(RunJson(Options));
    EXPECT_EQ(Keys(Report), Keys(Default));
    // With InstallTime::Never the whole object is null and has no keys to compare; the top-level
    // comparison has already shown that the key itself is there.
    if (!Report.at("device_list").is_null()) {
      EXPECT_EQ(Keys(Report.at("device_list")), Keys(Default.at("device_list")));
    }
    // A boot that ends before the reservation logs no GCD calls, and this loop then checks
    // nothing. The default report supplies the model, so it must hold at least one call.
    for (const Json &Call : Report.at("gcd_calls")) {
      EXPECT_EQ(Keys(Call), Keys(Default.at("gcd_calls")[0]));
    }
    for (const Json &Call : Report.at("driver_calls")) {
      EXPECT_EQ(Keys(Call), Keys(Default.at("driver_calls")[0]));
    }
  }
  EXPECT_TRUE(Parse(RunJson(NoPcd)).at("board").is_null());
  // On another board the protocol is installed but the driver leaves it alone. The object is then
  // present with its contents null, unlike the null object of a boot without the protocol.
  const Json Unwritten = Parse(RunJson(OtherBoard)).at("device_list");
  EXPECT_EQ(Unwritten.at("written"), false);
  for (const char *Key : {"count", "list_null", "entries"}) {
    EXPECT_TRUE(Unwritten.at(Key).is_null()) << Key;
  }
  EXPECT_EQ(Parse(RunJson(Failing)).at("entry_status"),
            Json({{"value", "0x8000000000000012"}, {"name", "EFI_TIMEOUT"}}));
}

// Every string is valid UTF-8 for a strict parser: a board name holding a
// UTF-16 unit without its pair shows it as an escape, and control
// characters come back exactly as they were.
TEST(ScenarioJsonTest, EveryStringIsValidUtf8) {
  const struct {
    std::u16string Board;
    // The text after JSON decoding. The backslash and the u are literal characters here, so the
    // report itself must hold an escaped backslash; a plain JSON escape of a lone surrogate would
    // be refused by the parser.
    std::string Read;
  } Cases[] = {
      {u"Quen\xD800lar", "Quen\\uD800lar"},
      {u"\xDC00", "\\uDC00"},
      {u"Quenlar\xD83D", "Quenlar\\uD83D"},
      {u"tab\there\x01", "tab\there\x01"},
      {u"Quenlar\U0001F600", "Quenlar\xF0\x9F\x98\x80"},
  };
  for (const auto &Case : Cases) {
    ScenarioOptions Options;
    Options.Board = Case.Board;
    Json Report;
    // The parse is wrapped so that a failure names the board that caused it.
    ASSERT_NO_THROW(Report = Parse(RunJson(Options))) << Case.Read;
    EXPECT_EQ(Report.at("board"), Case.Read);
  }
  // Narrow strings are escaped byte by byte. ED A0 80 would encode the surrogate D800 and C3 alone
  // lacks its second byte, so each of these bytes becomes visible text, while the complete pair C3
  // A9 passes through unchanged.
  EXPECT_EQ(sim::ReportUtf8(std::string_view("a\xED\xA0\x80z")), "a\\xED\\xA0\\x80z");
  EXPECT_EQ(sim::ReportUtf8(std::string_view("cut\xC3")), "cut\\xC3");
  EXPECT_EQ(sim::ReportUtf8(std::string_view("\xC3\xA9t\xC3\xA9")), "\xC3\xA9t\xC3\xA9");
  // The explicit length of 6 keeps the NUL and what follows it; without it the view would end
  // after "nul".
  EXPECT_EQ(sim::ReportUtf8(std::string_view("nul\0in", 6)), std::string("nul\0in", 6));
}

TEST(ScenarioJsonTest, DeviceListForms) {
  ScenarioOptions Never;
  Never.DeviceList = InstallTime::Never;
  EXPECT_TRUE(Parse(RunJson(Never)).at("device_list").is_null());

  ScenarioOptions OtherBoard;
  OtherBoard.Board = u"Brivet";
  const Json Untouched = Parse(RunJson(OtherBoard)).at("device_list");
  EXPECT_FALSE(Untouched.at("written").get<bool>());
  EXPECT_TRUE(Untouched.at("count").is_null());

  ScenarioOptions NoList;
  Scenario Clean(ScenarioOptions{});
  pi::Expected<pi::Done> Ran = Clean.Run();
  ASSERT_TRUE(Ran.Ok()) << Ran.Error().Message;
  NoList.Faults = {{Service::AllocatePool, Clean.Firmware().Calls(Service::AllocatePool) - 1}};
  const Json Empty = Parse(RunJson(NoList)).at("device_list");
  EXPECT_TRUE(Empty.at("written").get<bool>());
  EXPECT_EQ(Empty.at("count").get<int>(), 0);
  EXPECT_TRUE(Empty.at("entries").is_null());
}

TEST(ScenarioJsonTest, HoldsNoPointerValues) {
  ScenarioOptions Options;
  // A window with another owner brings a second image handle into the map, which the report must
  // show as a word and not as an address.
  Options.Windows[2] = WindowState::Owned;
  // Addresses can differ between two boots, so a pointer in the report is likely to make the texts
  // differ.
  EXPECT_EQ(RunJson(Options), RunJson(Options));
  std::string Text = RunJson(Options);
  // Typical Linux user-space addresses start with 7F, printed either short or padded to 16 digits.
  // The end node of the device path does not match, since its bytes are printed without 0x.
  EXPECT_EQ(Text.find("0x7F"), std::string::npos);
  EXPECT_EQ(Text.find("0x00007F"), std::string::npos);
}

// Each kind of finding, from reports made up for it; the pool may hold the
// list handed over and the 8-byte configuration record, nothing more.
TEST(ScenarioFindingsTest, EachKindFromTheFactsThatMakeIt) {
  using sim::FindingKind;
  // Keeps the order of the findings, so the comparisons below also fix the order in which they are
  // reported.
  auto Kinds = [](const sim::ScenarioReport &Report) {
    std::vector<FindingKind> Found;
    for (const sim::Finding &Item : sim::Findings(Report)) {
      Found.push_back(Item.Kind);
    }
    return Found;
  };
  // The base that the other reports are varied from. Its pool holds 4 - 3 = 1 block of 68 - 60 = 8
  // bytes beyond the list, and its fault at call 2 counts as fired because 2 calls were made.
  sim::ScenarioReport Clean;
  Clean.EntryRan = true;
  Clean.LiveBlocks = 4;
  Clean.LiveBytes = 68;
  Clean.HandedOver = {3, 60};
  Clean.Faults = {{{Service::AllocatePool, 2, EFI_OUT_OF_RESOURCES}, 2}};
  EXPECT_EQ(Kinds(Clean), std::vector<FindingKind>{});

  sim::ScenarioReport Everything = Clean;
  Everything.EntryStatus = EFI_TIMEOUT;
  Everything.Errors = {"FreePool of a block that is not live"};
  // Beyond the list this leaves 5 - 3 = 2 blocks of 80 - 60 = 20 bytes, more than the one record
  // allowed.
  Everything.LiveBlocks = 5;
  Everything.LiveBytes = 80;
  // Set for the third call when only two were made, so it never fired.
  Everything.Faults.push_back({{Service::GetVariable, 3, EFI_NOT_FOUND}, 2});
  EXPECT_EQ(Kinds(Everything),
            (std::vector<FindingKind>{FindingKind::EntryStatus, FindingKind::Errors,
                                      FindingKind::PoolKept, FindingKind::FaultNotFired}));
  const std::vector<sim::Finding> Found = sim::Findings(Everything);
  EXPECT_EQ(Found[0].Message, "the entry point returned EFI_TIMEOUT");
  EXPECT_NE(Found[1].Message.find("FreePool of a block that is not live"), std::string::npos);
  EXPECT_EQ(Found[3].Message,
            "the fault GetVariable:3 never fired: the driver made 2 GetVariable call(s)");

  // A warning is no error; an entry point that never ran returned nothing.
  sim::ScenarioReport Warned = Clean;
  // A UEFI error has its top bit set and a warning does not.
  Warned.EntryStatus = EFI_WARN_STALE_DATA;
  EXPECT_EQ(Kinds(Warned), std::vector<FindingKind>{});
  sim::ScenarioReport NotRun = Clean;
  NotRun.EntryRan = false;
  NotRun.EntryStatus = EFI_LOAD_ERROR;
  EXPECT_EQ(Kinds(NotRun), std::vector<FindingKind>{});

  // What remains beyond the list must be nothing or exactly one block of 8 bytes. Count and size
  // are both judged: one block of 16 bytes is a finding, and so is one block of 0 bytes, although
  // it is smaller than the record.
  const struct {
    sim::PoolShare Kept;
    bool Finding;
  } Pools[] = {{{0, 0}, false}, {{1, 8}, false}, {{1, 16}, true}, {{2, 16}, true}, {{1, 0}, true}};
  for (const auto &Case : Pools) {
    sim::ScenarioReport Report = Clean;
    Report.LiveBlocks = Clean.HandedOver.Blocks + Case.Kept.Blocks;
    Report.LiveBytes = Clean.HandedOver.Bytes + Case.Kept.Bytes;
    EXPECT_EQ(Kinds(Report) == std::vector<FindingKind>{FindingKind::PoolKept}, Case.Finding)
        << Case.Kept.Blocks << " blocks, " << Case.Kept.Bytes << " bytes";
  }
}

TEST(ScenarioTest, WindowStatesShapeTheMapBeforeBoot) {
  ScenarioOptions Options;
  Options.Windows[0] = WindowState::Mmio;
  Options.Windows[2] = WindowState::Owned;
  Options.Windows[3] = WindowState::Reserved;
  Options.Windows[10] = WindowState::AllocFails;
  Scenario Boot(Options);
  pi::Expected<pi::Done> Prepared = Boot.Prepare();
  ASSERT_TRUE(Prepared.Ok()) << Prepared.Error().Message;
  sim::GcdEntry Entry;
  ASSERT_EQ(Boot.Firmware().GcdMemory().Describe(0xFEDC2000, &Entry), EFI_SUCCESS);
  EXPECT_EQ(Entry.Type, uint32_t{EfiGcdMemoryTypeMemoryMappedIo});
  EXPECT_EQ(Entry.Capabilities, WindowCapabilities);
  EXPECT_EQ(Entry.Image, nullptr);
  ASSERT_EQ(Boot.Firmware().GcdMemory().Describe(0xFEDC8000, &Entry), EFI_SUCCESS);
  EXPECT_EQ(Entry.Image, Boot.OtherImage());
  ASSERT_EQ(Boot.Firmware().GcdMemory().Describe(0xFEDC9000, &Entry), EFI_SUCCESS);
  EXPECT_EQ(Entry.Type, uint32_t{EfiGcdMemoryTypeReserved});
  ASSERT_EQ(Boot.Firmware().GcdMemory().Describe(0xFEDD4000, &Entry), EFI_SUCCESS);
  EXPECT_EQ(Entry.Type, uint32_t{EfiGcdMemoryTypeNonExistent});

  Boot.InstallDeviceList();
  Boot.RunEntry();
  sim::ScenarioReport Report = Boot.Report();
  size_t Other = 0;
  for (const sim::GcdDescriptorReport &Descriptor : Report.GcdMemory) {
    Other += Descriptor.Owner == sim::GcdOwner::Other ? 1 : 0;
  }
  EXPECT_EQ(Other, 1u);
}

// A scenario that changes the driver's state (a window type rewritten, the
// protocols held) must not leak into the next one.
// Run takes the steps in the order the options ask for, and tells AfterStep
// of each one, Prepare first.
TEST(ScenarioTest, AfterStepFollowsTheBootOrder) {
  using sim::BootStep;
  ScenarioOptions Late;
  Late.DeviceList = InstallTime::After;
  Late.Awaited = InstallTime::Before;
  Late.ReadyToBoot = false;
  ScenarioOptions Bare;
  Bare.DeviceList = InstallTime::Never;
  Bare.Awaited = InstallTime::Never;
  Bare.PciIo = false;
  const struct {
    ScenarioOptions Options;
    std::vector<BootStep> Steps;
  } Cases[] = {
      {ScenarioOptions{},
       {BootStep::Prepare, BootStep::InstallDeviceList, BootStep::RunEntry, BootStep::InstallPciIo,
        BootStep::InstallAwaited, BootStep::SignalReadyToBoot}},
      {Late,
       {BootStep::Prepare, BootStep::RunEntry, BootStep::InstallDeviceList,
        BootStep::InstallAwaited, BootStep::InstallPciIo}},
      {Bare, {BootStep::Prepare, BootStep::RunEntry, BootStep::SignalReadyToBoot}},
  };
  for (const auto &Case : Cases) {
    Scenario Boot(Case.Options);
    std::vector<BootStep> Seen;
    bool EntryDoneWhenTold = false;
    Boot.AfterStep = [&](BootStep Step) {
      Seen.push_back(Step);
      if (Step == BootStep::RunEntry) {
        EntryDoneWhenTold = Boot.Report().EntryRan && Boot.Firmware().OpenDriverEvents() > 0;
      }
    };
    pi::Expected<pi::Done> Ran = Boot.Run();
    ASSERT_TRUE(Ran.Ok()) << Ran.Error().Message;
    EXPECT_EQ(Seen, Case.Steps);
    EXPECT_TRUE(EntryDoneWhenTold);
    Seen.erase(Seen.begin());
    EXPECT_EQ(Boot.BootOrder(), Seen);
  }
}

// The call log of a whole boot, whatever its path, holds every call.
TEST(ScenarioTest, CallLogHoldsAWholeBoot) {
  ScenarioOptions Late;
  Late.DeviceList = InstallTime::After;
  Late.Awaited = InstallTime::Before;
  ScenarioOptions Failing;
  Failing.Faults = {{Service::SetMemorySpaceAttributes, 3}};
  for (const ScenarioOptions &Options : {ScenarioOptions{}, Late, Failing}) {
    Scenario Boot(Options);
    pi::Expected<pi::Done> Ran = Boot.Run();
    ASSERT_TRUE(Ran.Ok()) << Ran.Error().Message;
    EXPECT_GT(Boot.Firmware().Plan().TotalCalls(), 50u);
    EXPECT_EQ(Boot.Firmware().CallLog().size(), Boot.Firmware().Plan().TotalCalls());
  }
}

TEST(ScenarioTest, EachScenarioStartsFromAFreshlyLoadedDriver) {
  ScenarioOptions Changing;
  Changing.Windows[3] = WindowState::Reserved;
  Scenario First(Changing);
  pi::Expected<pi::Done> Ran = First.Run();
  ASSERT_TRUE(Ran.Ok()) << Ran.Error().Message;
  ASSERT_EQ(gSbDriver.MmioWindowTable[3].GcdType, uint64_t{EfiGcdMemoryTypeReserved});

  Scenario Second(ScenarioOptions{});
  bool Checked = false;
  Second.BeforeEntry = [&] {
    static constexpr SbDriverState Initial = kInitialDriverState;
    EXPECT_EQ(std::memcmp(&gSbDriver, &Initial, sizeof(SbDriverState)), 0);
    EXPECT_EQ(gSystemTable, nullptr);
    EXPECT_EQ(gBootServices, nullptr);
    EXPECT_EQ(gRuntimeServices, nullptr);
    Checked = true;
  };
  pi::Expected<pi::Done> RanAgain = Second.Run();
  ASSERT_TRUE(RanAgain.Ok()) << RanAgain.Error().Message;
  EXPECT_TRUE(Checked);
  EXPECT_EQ(gSbDriver.MmioWindowTable[3].GcdType, uint64_t{EfiGcdMemoryTypeMemoryMappedIo});
}

// dxe-sim itself, run as a user would.
class DxeSimTest : public ::testing::Test {
 protected:
  // A fatal failure here keeps the test body from running, so a tool that was not built is
  // reported by its path.
  void SetUp() override {
    Tool = BinDir() / "dxe-sim";
    ASSERT_TRUE(std::filesystem::exists(Tool)) << Tool;
    WorkDir = TestScratchDir("dxe_sim");
  }
  void TearDown() override { std::filesystem::remove_all(WorkDir); }

  // Io stays at its default except where a test redirects the tool's output, as
  // FileErrorsNameTheFileAndTheReason does.
  CommandRun RunTool(const std::vector<std::string> &Arguments, const CommandIo &Io = {}) {
    return RunCommand(Tool, Arguments, WorkDir, Io);
  }

  std::filesystem::path Tool;
  std::filesystem::path WorkDir;
};

TEST_F(DxeSimTest, PrintsAReadableReportByDefault) {
  CommandRun Run = RunTool({});
  EXPECT_EQ(Run.Status, 0) << Run.Err;
  for (const char *Part :
       {"Board:         Quenlar", "GCD memory map", "MMIO trace", "Device list: Count 1",
        "PciRoot(0x0)", "Pci(0x8,0x1)", "Pci(0x0,0x3)"}) {
    EXPECT_NE(Run.Out.find(Part), std::string::npos) << Part;
  }
}

TEST_F(DxeSimTest, OptionsReachTheScenario) {
  const Json Report = Parse(RunTool({"--json", "--usb", "0,1,1,1", "--window", "3=owned"}).Out);
  EXPECT_EQ(Report.at("indirect_registers").at("0x16D8012C").get<std::string>(), "0x00010001");
  bool Other = false;
  for (const Json &Entry : Report.at("gcd_memory")) {
    // The null test comes first because reading a null owner as a string throws.
    Other =
        Other || (!Entry.at("owner").is_null() && Entry.at("owner").get<std::string>() == "other");
  }
  EXPECT_TRUE(Other);

  const Json Failed = Parse(RunTool({"--json", "--fail", "CreateEventEx:2:EFI_DEVICE_ERROR"}).Out);
  EXPECT_EQ(Failed.at("entry_status").at("value"), "0x8000000000000007");
  EXPECT_EQ(Failed.at("entry_status").at("name"), "EFI_DEVICE_ERROR");
  // The entry point failed at its second CreateEventEx, and no event that it had opened before may
  // stay behind.
  EXPECT_EQ(Failed.at("open_events").get<int>(), 0);

  const Json Bare = Parse(RunTool({"--json", "--no-pcd", "--device-list", "never"}).Out);
  EXPECT_TRUE(Bare.at("board").is_null());
  EXPECT_TRUE(Bare.at("device_list").is_null());
}

// The board name is decoded strictly: an overlong NUL does not end the
// name early, so "Quenlar" followed by it is refused, not taken for Quenlar.
TEST_F(DxeSimTest, BoardNameIsStrictUtf8) {
  // "Quenlar" takes bytes 1 to 7, so the bad sequence starts at byte 8: positions in the message
  // count from 1.
  CommandRun Overlong = RunTool({"--json", "--board", "Quenlar\xC0\x80x"});
  EXPECT_EQ(Overlong.Status, 2) << Overlong.Err;
  EXPECT_NE(Overlong.Err.find("--board: invalid UTF-8 sequence at byte 8"), std::string::npos)
      << Overlong.Err;
  EXPECT_EQ(RunTool({"--json", "--board", "Quenlar\xC3"}).Status, 2);
  // An encoded surrogate is no UTF-8 either, and never reaches the report.
  CommandRun Surrogate = RunTool({"--json", "--board", "\xED\xA0\x80"});
  EXPECT_EQ(Surrogate.Status, 2);
  EXPECT_EQ(Surrogate.Out, "");
  EXPECT_NE(Surrogate.Err.find("--board: invalid UTF-8 sequence at byte 1"), std::string::npos)
      << Surrogate.Err;

  // A character outside the 16-bit range is valid input. It becomes a surrogate pair in the UTF-16
  // board name and must come back as the same four bytes.
  CommandRun Wide = RunTool({"--json", "--board", "Quenlar\xF0\x9F\x98\x80"});
  ASSERT_EQ(Wide.Status, 0) << Wide.Err;
  EXPECT_EQ(Parse(Wide.Out).at("board").get<std::string>(), "Quenlar\xF0\x9F\x98\x80");
}

TEST_F(DxeSimTest, RejectsBadOptions) {
  const struct {
    std::vector<std::string> Arguments;
    const char *Complaint;
  } Cases[] = {
      {{"--bogus"}, "--bogus"},
      {{"--usb", "1,2,3"}, "--usb: expected four values A,B,C,D"},
      {{"--usb", "1,256,1,1"}, "--usb: \"256\" is too large: at most 255"},
      {{"--window", "13=mmio"}, "--window: N is 1 to 12, not 13"},
      {{"--window", "2=lost"},
       "--window: STATE \"lost\" is none of absent, mmio, reserved, owned or alloc-fails"},
      {{"--window", "2"}, "--window: expected N=STATE"},
      {{"--fail", "NoSuchService:1"}, "--fail: unknown service \"NoSuchService\""},
      {{"--fail", "AllocatePool:0"}, "--fail: N counts calls from 1"},
      {{"--fail", "AllocatePool:1:EFI_TIMEOUTS"}, "--fail: \"EFI_TIMEOUTS\" is no status name"},
      {{"--device-list", "sometimes"},
       "--device-list: \"sometimes\" is none of before, after or never"},
      {{"--awaited=later"}, "--awaited: \"later\" is none of before, after or never"},
      {{"--no-setup", "--usb", "1,1,1,1"}, "--no-setup cannot be combined with --usb"},
      {{"--efi"}, "--efi"},
  };
  for (const auto &Case : Cases) {
    ExpectUsageError(RunTool(Case.Arguments), "dxe-sim", Case.Complaint);
  }
  EXPECT_EQ(RunTool({"--help"}).Status, 0);
}

// A misspelt service, or one that has no result to fail with, is refused
// with the names that --fail takes.
TEST_F(DxeSimTest, FailNamesOnlyServicesThatCanFail) {
  const struct {
    std::vector<std::string> Arguments;
    const char *Complaint;
  } Cases[] = {
      {{"--fail", "GetVariabel:1"},
       "--fail: unknown service \"GetVariabel\"; known: AllocatePool "},
      {{"--fail", "getvariable:1"},
       "--fail: unknown service \"getvariable\"; known: AllocatePool "},
      {{"--fail", "RaiseTPL:1"},
       "--fail: RaiseTPL cannot be made to fail; those that can: AllocatePool "},
      {{"--fail=RestoreTPL:2"}, "--fail: RestoreTPL cannot be made to fail"},
  };
  for (const auto &Case : Cases) {
    CommandRun Run = RunTool(Case.Arguments);
    EXPECT_EQ(Run.Status, 2) << Case.Arguments.back();
    EXPECT_NE(Run.Err.find(Case.Complaint), std::string::npos) << Run.Err;
    // Cuts the message down to its list of names, so that the rejected service quoted earlier in
    // it is not searched. If the list is missing, find gives npos; min turns that into the end of
    // the text, and the checks below fail on an empty string where substr would otherwise throw.
    const std::string Names =
        Run.Err.substr(std::min(Run.Err.size(), Run.Err.find(": AllocatePool ")));
    // The surrounding spaces keep a name from matching inside a longer one, and the newline makes
    // ReportStatusCode the last in the list.
    for (const char *Name : {" GetVariable ", " GetPtr ", " ReportStatusCode\n"}) {
      EXPECT_NE(Names.find(Name), std::string::npos) << Case.Arguments.back() << ": " << Name;
    }
    EXPECT_EQ(Names.find("TPL"), std::string::npos) << Run.Err;
  }
}

// Numbers are decimal, or hexadecimal after 0x: a leading zero never
// makes a number octal.
TEST_F(DxeSimTest, NumbersAreDecimalOrHexadecimal) {
  // Returns the whole report. Which window was meant shows in it through the position of the
  // foreign owner, so equal reports mean that two spellings gave the same number.
  auto Owned = [&](const std::string &Window) {
    CommandRun Run = RunTool({"--json", "--window", Window + "=owned"});
    EXPECT_EQ(Run.Status, 0) << Window << ": " << Run.Err;
    return Run.Out;
  };
  const std::string Ten = Owned("10");
  // Windows 8 and 10 must differ for the next line to mean anything: read as octal, 010 would be
  // 8.
  EXPECT_NE(Ten, Owned("8"));
  EXPECT_EQ(Owned("010"), Ten);
  EXPECT_EQ(Owned("0xA"), Ten);
  EXPECT_EQ(Owned("0X0a"), Ten);
  EXPECT_EQ(Owned("09"), Owned("9"));
  // Several of these, such as "-1", "+1" and " 1", are accepted by the C library's number parsing,
  // and "1e1" and "0x1G" have a valid beginning, so the whole text has to be checked.
  for (const char *Bad : {"0x", "1e1", "-1", "+1", " 1", "0o7", "", "0x1G"}) {
    CommandRun Run = RunTool({"--window", std::string(Bad) + "=owned"});
    EXPECT_EQ(Run.Status, 2) << Bad;
    EXPECT_NE(Run.Err.find("--window: "), std::string::npos) << Run.Err;
  }
  // The largest 64-bit value is accepted, and the fault simply never fires. One more would wrap to
  // 0, so it must be refused.
  EXPECT_EQ(RunTool({"--fail", "AllocatePool:18446744073709551615"}).Status, 0);
  EXPECT_NE(RunTool({"--fail", "AllocatePool:18446744073709551616"}).Err.find("is too large"),
            std::string::npos);
}

// Every status name is accepted wherever a status is, with or without its
// EFI_ prefix, and so is its value; an error injected into the arming call
// is what the entry point returns.
TEST_F(DxeSimTest, EveryStatusNameIsAccepted) {
  for (const sim::StatusRow &Row : sim::StatusRows()) {
    const std::string Name(Row.Name);
    // Four spellings of one status. For EFI_TIMEOUT they are the name, TIMEOUT without the four
    // characters of the prefix, 0x8000000000000012, and the same value in decimal,
    // 9223372036854775826.
    for (const std::string &Spelled :
         {Name, Name.substr(4), sim::StatusHex(Row.Value), std::to_string(Row.Value)}) {
      CommandRun Run = RunTool({"--json", "--fail", "CreateEventEx:2:" + Spelled});
      ASSERT_EQ(Run.Status, 0) << Spelled << ": " << Run.Err;
      // Success and warnings are not failures of the arming call, so for them only the tool's
      // acceptance of the spelling is checked.
      if (EFI_ERROR(Row.Value)) {
        const Json Entry = Parse(Run.Out).at("entry_status");
        EXPECT_EQ(Entry.at("value"), sim::StatusHex(Row.Value)) << Spelled;
        EXPECT_EQ(Entry.at("name"), Name) << Spelled;
      }
    }
  }
}

// A file that cannot be read is named with the reason; a report that cannot
// be written says so; both exit with status 2.
TEST_F(DxeSimTest, FileErrorsNameTheFileAndTheReason) {
  const std::string Dir = WorkDir.string();
  const std::string Missing = (WorkDir / "missing.bin").string();
  const struct {
    std::vector<std::string> Arguments;
    std::string Message;
  } Cases[] = {
      {{"--setup-file", Dir}, Dir + ": Is a directory"},
      {{"--efi", Dir}, Dir + ": Is a directory"},
      {{"--setup-file=" + Missing}, Missing + ": No such file or directory"},
      {{"--efi", Missing}, Missing + ": No such file or directory"},
  };
  for (const auto &Case : Cases) {
    CommandRun Run = RunTool(Case.Arguments);
    EXPECT_EQ(Run.Status, 2) << Case.Message;
    // The whole of standard error is compared, so nothing may be printed besides this one line.
    EXPECT_EQ(Run.Err, "dxe-sim: " + Case.Message + "\n");
    EXPECT_EQ(Run.Out, "");
  }
  const std::string NotAnImage = (WorkDir / "setup.bin").string();
  // The right first two bytes of a PE file and nothing more, so the complaint is about the length
  // and not about the signature.
  WriteTextFile(NotAnImage, "MZ");
  CommandRun Truncated = RunTool({"--efi", NotAnImage});
  EXPECT_EQ(Truncated.Status, 2);
  EXPECT_TRUE(Truncated.Err.starts_with("dxe-sim: " + NotAnImage + ": truncated")) << Truncated.Err;

  for (const std::vector<std::string> &Arguments :
       std::vector<std::vector<std::string>>{{}, {"--json"}, {"--help"}, {"--version"}}) {
    // On Linux, writes to /dev/full fail for lack of space. Short output may sit in a buffer until
    // the end, so the tool has to notice a failed flush too, even for --help and --version.
    CommandRun Full = RunTool(Arguments, {.OutputTo = "/dev/full"});
    EXPECT_EQ(Full.Status, 2);
    EXPECT_EQ(Full.Err, "dxe-sim: standard output: No space left on device\n");
  }
}

// --opt=value and --opt value are one option; --version names the
// project's version as CMake sets it.
TEST_F(DxeSimTest, OptionsTakeTheirValueEitherWay) {
  // In --window=3=owned only the first equals sign separates the option from its value; the value
  // is 3=owned.
  EXPECT_EQ(
      RunTool({"--json", "--usb=0,1,1,1", "--window=3=owned", "--board=Quenlar"}).Out,
      RunTool({"--json", "--usb", "0,1,1,1", "--window", "3=owned", "--board", "Quenlar"}).Out);
  std::smatch Project;
  // Kept in a named variable because the match results refer into this text and are still read
  // after the tool has run.
  const std::string Lists = ReadTextFile(SourceDir() / "CMakeLists.txt");
  ASSERT_TRUE(std::regex_search(Lists, Project, std::regex(R"(project\(\w+ VERSION ([0-9.]+))")));
  CommandRun Version = RunTool({"--version"});
  EXPECT_EQ(Version.Status, 0);
  EXPECT_EQ(Version.Out, "dxe-sim (QuenlarSbDxe) " + Project[1].str() + "\n");
}

// --strict makes every finding an exit status of 1 and a line on standard
// error; without it the report is all there is.
TEST_F(DxeSimTest, StrictExitsOnEveryFinding) {
  const struct {
    std::vector<std::string> Arguments;
    const char *Finding;  // null: none
  } Cases[] = {
      {{}, nullptr},
      {{"--fail", "AllocatePool:3"}, nullptr},
      {{"--usb", "0,0,0,0", "--device-list", "after"}, nullptr},
      {{"--fail", "CreateEventEx:2"},
       "entry-status: the entry point returned EFI_OUT_OF_RESOURCES"},
      {{"--fail", "CreateEvent:1:EFI_TIMEOUT"},
       "entry-status: the entry point returned EFI_TIMEOUT"},
      {{"--fail", "AllocatePool:1000"}, "fault-not-fired: the fault AllocatePool:1000 never fired"},
      {{"--board", "Kestrel", "--fail", "GetVariable:1"},
       "fault-not-fired: the fault GetVariable:1"},
      // The first release of a boot is of the device path's first node, the
      // 12-byte PciRoot(0x0); the 8-byte record stays as well.
      {{"--fail", "FreePool:1"}, "pool-kept: the pool holds 2 block(s) of 20 byte(s)"},
  };
  for (const auto &Case : Cases) {
    std::vector<std::string> Arguments = Case.Arguments;
    Arguments.push_back("--json");
    CommandRun Plain = RunTool(Arguments);
    EXPECT_EQ(Plain.Status, 0) << Plain.Err;
    Arguments.push_back("--strict");
    CommandRun Strict = RunTool(Arguments);
    EXPECT_EQ(Strict.Out, Plain.Out);
    const Json Findings = Parse(Strict.Out).at("findings");
    if (Case.Finding == nullptr) {
      EXPECT_EQ(Strict.Status, 0) << Strict.Err;
      EXPECT_EQ(Strict.Err, "");
      EXPECT_TRUE(Findings.empty()) << Findings;
      continue;
    }
    EXPECT_EQ(Strict.Status, 1) << Case.Finding;
    ASSERT_EQ(Findings.size(), 1u) << Findings;
    std::vector<std::string> Lines = TextLines(Strict.Err);
    ASSERT_EQ(Lines.size(), 1u) << Strict.Err;
    EXPECT_TRUE(Lines[0].starts_with(std::string("dxe-sim: ") + Case.Finding)) << Lines[0];
    EXPECT_EQ(Lines[0], "dxe-sim: " + Findings[0].at("kind").get<std::string>() + ": " +
                            Findings[0].at("message").get<std::string>());
  }
}

// Each injected fault is listed with its status and whether it fired: the
// driver made the call it fails, or made fewer such calls.
TEST_F(DxeSimTest, ReportListsEachInjectedFault) {
  CommandRun Run =
      RunTool({"--json", "--fail", "CreateEventEx:2:TIMEOUT", "--fail=AllocatePool:1000", "--fail",
               "GetVariable:2:0x800000000000000E"});
  ASSERT_EQ(Run.Status, 0) << Run.Err;
  const Json Faults = Parse(Run.Out).at("faults");
  ASSERT_EQ(Faults.size(), 3u);
  EXPECT_EQ(Faults[0].at("service"), "CreateEventEx");
  EXPECT_EQ(Faults[0].at("call"), 2);
  EXPECT_EQ(Faults[0].at("status"),
            Json({{"value", "0x8000000000000012"}, {"name", "EFI_TIMEOUT"}}));
  EXPECT_EQ(Faults[0].at("fired"), true);
  EXPECT_EQ(Faults[0].at("calls"), 2);
  EXPECT_EQ(Faults[1].at("service"), "AllocatePool");
  EXPECT_EQ(Faults[1].at("status").at("name"), "EFI_OUT_OF_RESOURCES");
  EXPECT_EQ(Faults[1].at("fired"), false);
  // Only an upper bound, so that the test does not depend on how many allocations a boot makes.
  EXPECT_LT(Faults[1].at("calls").get<int>(), 1000);
  EXPECT_EQ(Faults[2].at("status").at("name"), "EFI_NOT_FOUND");
  // Setup is read once.
  EXPECT_EQ(Faults[2].at("fired"), false);
  EXPECT_EQ(Faults[2].at("calls"), 1);

  CommandRun Text = RunTool({"--fail", "CreateEventEx:2:TIMEOUT", "--fail", "AllocatePool:1000"});
  EXPECT_NE(Text.Out.find("Injected faults: 2\n"
                          "  CreateEventEx call 2 fails with EFI_TIMEOUT: fired\n"
                          "  AllocatePool call 1000 fails with EFI_OUT_OF_RESOURCES: never fired"),
            std::string::npos)
      << Text.Out;
  EXPECT_NE(RunTool({}).Out.find("Injected faults: none\n"), std::string::npos);
}

}  // namespace
