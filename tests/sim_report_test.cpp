// What the scenario report shows besides the effects on the GCD map, the
// MMIO bus and the pool: the driver's GCD service calls, the direct calls
// into the driver and their results, each device list entry's whole record,
// every device path as text, and a stopped image. Each fact in the JSON
// report and in the readable one.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <csignal>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "host/image/stop_report.h"
#include "host/scenario/report_strings.h"
#include "host/scenario/report_timeline.h"
#include "host/scenario/scenario.h"
#include "test_paths.h"
#include "window_table.h"

namespace {

using sim::Scenario;
using sim::ScenarioOptions;
using sim::Service;
using sim::WindowState;

using Json = nlohmann::json;

std::string Hex64(uint64_t Value) {
  char Text[24];
  std::snprintf(Text, sizeof Text, "0x%016llX", static_cast<unsigned long long>(Value));
  return Text;
}

Json Status(uint64_t Value, const char *Name) {
  return {{"value", Hex64(Value)}, {"name", Name}};
}

const Json kSuccess = Status(0, "EFI_SUCCESS");
const Json kUnsupported = Status(0x8000000000000003, "EFI_UNSUPPORTED");
const Json kOutOfResources = Status(0x8000000000000009, "EFI_OUT_OF_RESOURCES");

// One call of the log, every key present: null where the service takes no
// such argument.
Json Call(const char *Service, uint64_t Base, std::optional<uint64_t> Length, const char *Type,
          std::optional<uint64_t> Capabilities, std::optional<uint64_t> Attributes,
          const Json &Result) {
  auto Hex = [](std::optional<uint64_t> Value) { return Value ? Json(Hex64(*Value)) : Json(); };
  // The driver claims each window at its own address, alignment 0.
  const bool Allocation = std::string_view(Service) == "AllocateMemorySpace";
  return {{"service", Service},
          {"base", Hex64(Base)},
          {"length", Hex(Length)},
          {"type", Type != nullptr ? Json(Type) : Json()},
          {"capabilities", Hex(Capabilities)},
          {"attributes", Hex(Attributes)},
          {"allocate_type", Allocation ? Json("Address") : Json()},
          {"alignment", Allocation ? Json(Hex64(0)) : Json()},
          {"status", Result}};
}

Json Add(const Window &Each) {
  return Call("AddMemorySpace", Each.Base, Each.Length, "MemoryMappedIo", kCapabilities,
              std::nullopt, kSuccess);
}
Json Describe(uint64_t Address) {
  return Call("GetMemorySpaceDescriptor", Address, std::nullopt, nullptr, std::nullopt,
              std::nullopt, kSuccess);
}
Json Allocate(const Window &Each, const Json &Result = kSuccess) {
  return Call("AllocateMemorySpace", Each.Base, Each.Length, "MemoryMappedIo", std::nullopt,
              std::nullopt, Result);
}
Json Attributes(uint64_t Base, uint64_t Length, uint64_t Value, const Json &Result = kSuccess) {
  return Call("SetMemorySpaceAttributes", Base, Length, nullptr, std::nullopt, Value, Result);
}

// Each window is added, its descriptor read and, having no owner, claimed;
// the span pass then reads the descriptor at the lowest base (windows 1 to
// 10 are one range), the gap 0xFEDD0000 to 0xFEDD3FFF (non-existent: no
// attribute is supported there) and windows 11 and 12, adding UC to each
// piece; last, each window gets RUNTIME | UC.
Json AllWindowsAbsent() {
  Json Calls = Json::array();
  for (const Window &Each : kWindows) {
    Calls.push_back(Add(Each));
    Calls.push_back(Describe(Each.Base));
    Calls.push_back(Allocate(Each));
  }
  Calls.push_back(Describe(0xFEDC2000));
  Calls.push_back(Attributes(0xFEDC2000, 0xE000, kUc));
  Calls.push_back(Describe(0xFEDD0000));
  Calls.push_back(Attributes(0xFEDD0000, 0x4000, kUc, kUnsupported));
  Calls.push_back(Describe(0xFEDD4000));
  Calls.push_back(Attributes(0xFEDD4000, 0x2000, kUc));
  for (const Window &Each : kWindows) {
    Calls.push_back(Attributes(Each.Base, Each.Length, kRuntimeUc));
  }
  return Calls;
}

// Windows 1 to 4 as above; window 5's allocation fails, and the
// reservation ends there.
Json Window5AllocationFails() {
  Json Calls = Json::array();
  for (size_t Index = 0; Index < 5; Index++) {
    Calls.push_back(Add(kWindows[Index]));
    Calls.push_back(Describe(kWindows[Index].Base));
    Calls.push_back(Allocate(kWindows[Index], Index == 4 ? kOutOfResources : kSuccess));
  }
  return Calls;
}

struct Booted {
  std::unique_ptr<Scenario> Boot;
  Json Report;
  std::string Text;
};

Booted BootAndReport(ScenarioOptions Options) {
  Booted Out{std::make_unique<Scenario>(std::move(Options)), {}, {}};
  pi::Expected<pi::Done> Ran = Out.Boot->Run();
  EXPECT_TRUE(Ran.Ok()) << Ran.Error().Message;
  Out.Report = Json::parse(sim::ReportJson(Out.Boot->Report()));
  Out.Text = sim::ReportText(Out.Boot->Report());
  return Out;
}

ScenarioOptions WithWindow5Failing() {
  ScenarioOptions Options;
  Options.Windows[4] = WindowState::AllocFails;
  return Options;
}

ScenarioOptions WithoutDxeServices() {
  ScenarioOptions Options;
  Options.DxeServices = false;
  return Options;
}

ScenarioOptions WithSecondReadyToBootEventFailing() {
  ScenarioOptions Options;
  Options.Faults = {{Service::CreateEventEx, 2, EFI_TIMEOUT}};
  return Options;
}

TEST(ReportGcdCalls, EveryCallWithItsArgumentsAndStatusInOrder) {
  const struct {
    const char *Name;
    ScenarioOptions Options;
    Json Calls;
  } Cases[] = {
      {"every window absent", ScenarioOptions{}, AllWindowsAbsent()},
      {"window 5 cannot be allocated", WithWindow5Failing(), Window5AllocationFails()},
      // No DXE services table: the reservation touches nothing.
      {"no DXE services", WithoutDxeServices(), Json::array()},
      // The sequence ends before the reservation.
      {"second CreateEventEx fails", WithSecondReadyToBootEventFailing(), Json::array()},
  };
  for (const auto &Case : Cases) {
    const Booted Boot = BootAndReport(Case.Options);
    const Json &Calls = Boot.Report.at("gcd_calls");
    ASSERT_EQ(Calls.size(), Case.Calls.size()) << Case.Name;
    uint64_t Before = 0;
    for (size_t Index = 0; Index < Calls.size(); Index++) {
      Json Call = Calls[Index];
      // Numbered in the order the calls were made.
      const uint64_t Seq = Call.at("seq").get<uint64_t>();
      EXPECT_GT(Seq, Before) << Case.Name << ", call " << Index;
      Before = Seq;
      Call.erase("seq");
      EXPECT_EQ(Call, Case.Calls[Index]) << Case.Name << ", call " << Index;
    }
    EXPECT_NE(Boot.Text.find("GCD calls of the driver (" + std::to_string(Calls.size()) + ")\n"),
              std::string::npos)
        << Case.Name;
  }
}

TEST(ReportGcdCalls, ReadableLinesNameTheArguments) {
  const std::string Text = BootAndReport(ScenarioOptions{}).Text;
  for (const char *Line : {
           "  AddMemorySpace           base 0xFEDC2000 length 0x5000 type MemoryMappedIo "
           "capabilities 0x800000000000100D EFI_SUCCESS\n",
           "  GetMemorySpaceDescriptor base 0xFEDC2000     ",
           "  AllocateMemorySpace      base 0xFEDC2000 length 0x5000 type MemoryMappedIo at "
           "Address "
           "alignment 0x0 ",
           "  SetMemorySpaceAttributes base 0xFEDD0000 length 0x4000 attributes 0x1  ",
       }) {
    EXPECT_NE(Text.find(Line), std::string::npos) << Line;
  }
  const size_t Gap = Text.find("base 0xFEDD0000 length 0x4000 attributes 0x1 ");
  ASSERT_NE(Gap, std::string::npos);
  EXPECT_EQ(Text.substr(Text.find_first_not_of(' ', Text.find("0x1 ", Gap) + 3), 16),
            "EFI_UNSUPPORTED\n");
}

// The entry point, and ReserveMmioWindows called again once the boot is
// over: the sequence ignores its result, a direct call shows it.
TEST(ReportDriverCalls, EachDirectCallWithItsResult) {
  const struct {
    const char *Name;
    ScenarioOptions Options;
    Json Entry;
    Json Reserve;
  } Cases[] = {
      // Every window is the driver's already: none is claimed again, and the
      // result is that of the last attribute call, for window 12.
      {"default", ScenarioOptions{}, kSuccess, kSuccess},
      // Windows 1 to 4 are the driver's; window 5's allocation fails again.
      {"window 5 cannot be allocated", WithWindow5Failing(), kSuccess, kOutOfResources},
      {"no DXE services", WithoutDxeServices(), kSuccess,
       Status(0xA000000000000002, "EFI_NOT_AVAILABLE_YET")},
      {"second CreateEventEx fails", WithSecondReadyToBootEventFailing(),
       Status(0x8000000000000012, "EFI_TIMEOUT"), kSuccess},
  };
  for (const auto &Case : Cases) {
    Booted Boot = BootAndReport(Case.Options);
    // The entry point is numbered after the steps install-device-list (1)
    // and entry (2); the direct call after the boot's last event.
    EXPECT_EQ(Boot.Report.at("driver_calls"),
              Json::array({{{"function", "DriverEntry"}, {"status", Case.Entry}, {"seq", 3}}}))
        << Case.Name;
    const uint64_t Last = Boot.Report.at("timeline").back().at("seq").get<uint64_t>();
    const EFI_STATUS Direct = Boot.Boot->ReserveMmioWindows();
    EXPECT_EQ(Hex64(Direct), Case.Reserve.at("value")) << Case.Name;
    const Json After = Json::parse(sim::ReportJson(Boot.Boot->Report()));
    EXPECT_EQ(
        After.at("driver_calls"),
        Json::array(
            {{{"function", "DriverEntry"}, {"status", Case.Entry}, {"seq", 3}},
             {{"function", "ReserveMmioWindows"}, {"status", Case.Reserve}, {"seq", Last + 1}}}))
        << Case.Name;
  }
  Booted Boot = BootAndReport(WithoutDxeServices());
  Boot.Boot->ReserveMmioWindows();
  EXPECT_NE(sim::ReportText(Boot.Boot->Report())
                .find("Driver calls (2)\n"
                      "  DriverEntry: EFI_SUCCESS (0x0000000000000000)\n"
                      "  ReserveMmioWindows: EFI_NOT_AVAILABLE_YET (0xA000000000000002)\n"),
            std::string::npos);
}

// The PE image has no ReserveMmioWindows entry to call: nothing is called
// or recorded.
TEST(ReportDriverCalls, ThePeImageHasOnlyItsEntryPoint) {
  const std::filesystem::path Image = BuildDir() / "efi" / "QuenlarSbDxe.efi";
  if (!std::filesystem::exists(Image)) {
    GTEST_SKIP() << "the PE image is not built in this configuration";
  }
  ScenarioOptions Options;
  Options.EfiImage = Image.string();
  Booted Boot = BootAndReport(Options);
  const size_t Logged = Boot.Boot->Firmware().GcdCalls().size();
  EXPECT_EQ(Boot.Boot->ReserveMmioWindows(), EFI_UNSUPPORTED);
  EXPECT_EQ(Boot.Boot->Firmware().GcdCalls().size(), Logged);
  EXPECT_EQ(Json::parse(sim::ReportJson(Boot.Boot->Report())).at("driver_calls"),
            Json::array({{{"function", "DriverEntry"}, {"status", kSuccess}, {"seq", 3}}}));
  Json Calls = Boot.Report.at("gcd_calls");
  for (Json &Call : Calls) {
    Call.erase("seq");
  }
  EXPECT_EQ(Calls, AllWindowsAbsent());
}

// Byte 0 is the attributes 0x40; bytes 1 to 7 are not written, so they keep
// what the simulated pool fills a fresh block with (0xAF); the path
// pointer is hidden; bytes 16 to 23 are zero.
TEST(ReportDeviceListEntry, TheWholeRecord) {
  const Booted Boot = BootAndReport(ScenarioOptions{});
  const Json &Entry = Boot.Report.at("device_list").at("entries").at(0);
  EXPECT_EQ(Entry.at("bytes"), "40AFAFAFAFAFAFAFPPPPPPPPPPPPPPPP0000000000000000");
  EXPECT_EQ(Entry.at("attributes"), "0x40");
  EXPECT_NE(Boot.Text.find("    record: 40 AF AF AF AF AF AF AF PP PP PP PP PP PP PP PP "
                           "00 00 00 00 00 00 00 00\n"),
            std::string::npos);

  // A null pointer is shown as the zeros it is; any other as PP, even with
  // zero bytes in it.
  std::array<uint8_t, 24> Record{};
  Record[0] = 0x40;
  Record[1] = 0x12;
  Record[7] = 0xFE;
  Record[23] = 0x01;
  EXPECT_EQ(sim::EntryRecordHex(Record), "40120000000000FE00000000000000000000000000000001");
  EXPECT_EQ(sim::EntryRecordHex(Record, " ").substr(0, 26), "40 12 00 00 00 00 00 FE 00");
  Record[9] = 0x10;
  EXPECT_EQ(sim::EntryRecordHex(Record), "40120000000000FEPPPPPPPPPPPPPPPP0000000000000001");
}

sim::ScenarioReport WithEntryPaths(const std::vector<std::optional<std::vector<uint8_t>>> &Paths) {
  sim::ScenarioReport Report;
  sim::DeviceListReport List;
  List.Written = true;
  List.Count = static_cast<uint8_t>(Paths.size());
  List.ListNull = false;
  List.Entries.emplace();
  for (const auto &Path : Paths) {
    List.Entries->push_back({0x40, 0, Path, {}});
  }
  Report.DeviceList = List;
  return Report;
}

TEST(ReportDevicePathText, EveryPathThroughTheDecoder) {
  // The board's device text, as the driver holds it.
  const Booted Boot = BootAndReport(ScenarioOptions{});
  const Json &Entry = Boot.Report.at("device_list").at("entries").at(0);
  EXPECT_EQ(Entry.at("device_path_text"), "PciRoot(0x0)/Pci(0x8,0x1)/Pci(0x0,0x3)");
  EXPECT_TRUE(Entry.at("device_path_error").is_null());
  EXPECT_NE(Boot.Text.find("    device path (28 bytes)\n"
                           "      text: PciRoot(0x0)/Pci(0x8,0x1)/Pci(0x0,0x3)\n"
                           "      +0   type 0x02 sub 0x01 len 12  PciRoot(0x0)  ["),
            std::string::npos)
      << Boot.Text;
  EXPECT_NE(Boot.Text.find("      +24  type 0x7F sub 0xFF len 4   end of path  [7F FF 04 00]\n"),
            std::string::npos);

  // A null path has neither text nor error; an end node of Length 5 after
  // PciRoot(0x0) is ill-formed at byte 12; a node no keyword reads is in
  // its generic form, subtype and data in hexadecimal.
  const std::vector<uint8_t> BadEnd = {0x02, 0x01, 0x0C, 0x00, 0xD0, 0x41, 0x03, 0x0A, 0x00,
                                       0x00, 0x00, 0x00, 0x7F, 0xFF, 0x05, 0x00, 0x00};
  const std::vector<uint8_t> Unknown = {0x01, 0x7E, 0x05, 0x00, 0xAB, 0x7F, 0xFF, 0x04, 0x00};
  const sim::ScenarioReport Report = WithEntryPaths({std::nullopt, BadEnd, Unknown});
  const Json Entries = Json::parse(sim::ReportJson(Report)).at("device_list").at("entries");
  EXPECT_TRUE(Entries[0].at("device_path_text").is_null());
  EXPECT_TRUE(Entries[0].at("device_path_error").is_null());
  EXPECT_TRUE(Entries[1].at("device_path_text").is_null());
  const Json &Error = Entries[1].at("device_path_error");
  EXPECT_EQ(Error.at("offset"), 12);
  EXPECT_NE(Error.at("message").get<std::string>().find("+12"), std::string::npos) << Error;
  EXPECT_EQ(Entries[2].at("device_path_text"), "HardwarePath(0x7E,AB)");
  EXPECT_TRUE(Entries[2].at("device_path_error").is_null());

  const std::string Text = sim::ReportText(Report);
  EXPECT_NE(Text.find("      text: ill-formed: " + Error.at("message").get<std::string>() + "\n"),
            std::string::npos)
      << Text;
  EXPECT_NE(Text.find("      +12  type 0x7F sub 0xFF len 5   ?  [7F FF 05 00 00]\n"),
            std::string::npos)
      << Text;
  EXPECT_NE(Text.find("      text: HardwarePath(0x7E,AB)\n"), std::string::npos) << Text;
}

// The stop in parts, from the guard's facts: the signal by name, the RVA
// and symbol of an instruction in the image, the access address of a
// memory fault only.
TEST(ReportImageStop, PartsOfTheStop) {
  constexpr uintptr_t Start = 0x10000000;
  constexpr size_t Length = 0x4000;
  const struct {
    const char *Name;
    sim::ImageStop Stop;
    Json Expected;  // without the message
  } Cases[] = {
      {"SIGSEGV in the image",
       {sim::ImageStop::Cause::Fault, SIGSEGV, Start + 0x12BE, 0xFFFFFFFFFFFFFFF8},
       {{"kind", "fault"},
        {"signal", "SIGSEGV"},
        {"rva", "0x000012BE"},
        {"symbol", nullptr},
        {"access", "0xFFFFFFFFFFFFFFF8"}}},
      {"SIGBUS outside the image",
       {sim::ImageStop::Cause::Fault, SIGBUS, 0xF0000000, 0xF0000000},
       {{"kind", "fault"},
        {"signal", "SIGBUS"},
        {"rva", nullptr},
        {"symbol", nullptr},
        {"access", "0x00000000F0000000"}}},
      {"SIGILL has no access address",
       {sim::ImageStop::Cause::Fault, SIGILL, Start + 0x10, 0x1234},
       {{"kind", "fault"},
        {"signal", "SIGILL"},
        {"rva", "0x00000010"},
        {"symbol", nullptr},
        {"access", nullptr}}},
      {"timeout",
       {sim::ImageStop::Cause::Timeout, 0, Start + 0x3FFF, 0},
       {{"kind", "timeout"},
        {"signal", nullptr},
        {"rva", "0x00003FFF"},
        {"symbol", nullptr},
        {"access", nullptr}}},
  };
  for (const auto &Case : Cases) {
    sim::ScenarioReport Report;
    Report.Stop = sim::ReportStop(Case.Stop, Start, Length, nullptr);
    EXPECT_EQ(Report.Stop->Line, sim::DescribeStop(Case.Stop, Start, Length, nullptr));
    Json Expected = Case.Expected;
    Expected["message"] = Report.Stop->Line;
    EXPECT_EQ(Json::parse(sim::ReportJson(Report)).at("stop"), Expected) << Case.Name;
    EXPECT_NE(sim::ReportText(Report).find("\nImage stopped: " + Report.Stop->Line + "\n"),
              std::string::npos)
        << Case.Name;
  }
  // With a symbol, as the linker map names one.
  sim::ScenarioReport Report;
  Report.Stop = sim::ReportStop({sim::ImageStop::Cause::Fault, SIGTRAP, Start + 0x12BE, 0}, Start,
                                Length, nullptr);
  Report.Stop->Symbol = "DriverEntry+0x2";
  EXPECT_EQ(Json::parse(sim::ReportJson(Report)).at("stop").at("symbol"), "DriverEntry+0x2");

  const Booted Boot = BootAndReport(ScenarioOptions{});
  EXPECT_TRUE(Boot.Report.at("stop").is_null());
  EXPECT_EQ(Boot.Text.find("Image stopped"), std::string::npos);
}

ScenarioOptions WithUsbPort1Off() {
  ScenarioOptions Options;
  Options.Setup = ScenarioOptions::SetupWithUsb({1, 0, 1, 1});
  return Options;
}

// "kind:name" of each event, of the kinds given, with a run of equal
// neighbours kept once.
std::vector<std::string> Collapsed(const Json &Timeline, const std::vector<std::string> &Kinds) {
  std::vector<std::string> Out;
  for (const Json &Event : Timeline) {
    const std::string Kind = Event.at("kind");
    if (std::find(Kinds.begin(), Kinds.end(), Kind) == Kinds.end()) {
      continue;
    }
    const std::string Named = Kind + ":" + Event.at("name").get<std::string>();
    if (Out.empty() || Out.back() != Named) {
      Out.push_back(Named);
    }
  }
  return Out;
}

// The driver's steps on Quenlar, in the order it must take them: the
// progress report, the Setup read, arming the PCI I/O and ready-to-boot
// events, the windows, the USB port disable (index write, data read, index
// and data write), then the list (List before Count); then the platform's
// steps and the notifications each causes.
TEST(ReportTimeline, TheDriverStepsInTheirOrder) {
  const Booted Boot = BootAndReport(WithUsbPort1Off());
  const Json &Timeline = Boot.Report.at("timeline");
  EXPECT_EQ(
      Collapsed(Timeline, {"step", "driver_call", "status_code", "notify", "mmio", "device_list"}),
      (std::vector<std::string>{"step:install-device-list", "step:entry", "driver_call:DriverEntry",
                                "status_code:progress", "mmio:write", "mmio:read", "mmio:write",
                                "device_list:list", "device_list:count", "step:install-pci-io",
                                "notify:PciIoProtocol", "step:install-awaited",
                                "notify:AwaitedProtocol", "step:ready-to-boot",
                                "notify:ReadyToBoot"}));
  std::vector<std::string> Services;
  for (const Json &Event : Timeline) {
    const std::string Name = Event.at("name");
    if (Event.at("kind") == "service" &&
        (Name == "GetVariable" || Name == "CreateEvent" || Name == "CreateEventEx" ||
         Name == "RegisterProtocolNotify" || Name == "AllocateMemorySpace")) {
      if (Services.empty() || Services.back() != Name) {
        Services.push_back(Name);
      }
    }
  }
  // The PCI I/O notification arms the awaited protocol's event when it runs.
  EXPECT_EQ(Services, (std::vector<std::string>{
                          "GetVariable", "CreateEvent", "RegisterProtocolNotify", "CreateEventEx",
                          "AllocateMemorySpace", "CreateEvent", "RegisterProtocolNotify"}));
}

// Every number from 1 on is one event, in order; each entry of the other
// lists points at the timeline event that is the same record.
TEST(ReportTimeline, OneNumberPerEventAndTheListsPointIntoIt) {
  const Booted Boot = BootAndReport(WithUsbPort1Off());
  const Json &Timeline = Boot.Report.at("timeline");
  ASSERT_FALSE(Timeline.empty());
  for (size_t Index = 0; Index < Timeline.size(); Index++) {
    EXPECT_EQ(Timeline[Index].at("seq"), Index + 1);
  }
  auto At = [&](const Json &Seq) { return Timeline.at(Seq.get<size_t>() - 1); };
  const struct {
    const char *List;
    const char *Kind;
    std::vector<const char *> SameFields;
  } Lists[] = {
      {"status_codes", "status_code", {"type", "value", "instance"}},
      {"gcd_calls", "gcd", {"service", "base", "length", "attributes", "status"}},
      {"mmio", "mmio", {"op", "address", "value"}},
      {"driver_calls", "driver_call", {"function", "status"}},
  };
  for (const auto &Each : Lists) {
    ASSERT_FALSE(Boot.Report.at(Each.List).empty()) << Each.List;
    for (const Json &Entry : Boot.Report.at(Each.List)) {
      const Json &Event = At(Entry.at("seq"));
      EXPECT_EQ(Event.at("kind"), Each.Kind) << Each.List;
      for (const char *Field : Each.SameFields) {
        EXPECT_EQ(Event.at(Field), Entry.at(Field)) << Each.List << "." << Field;
      }
    }
  }
  const Json &Events = Boot.Report.at("events");
  for (size_t Index = 0; Index < Events.size(); Index++) {
    EXPECT_EQ(Events[Index].at("notify_seqs").size(), Events[Index].at("notify_calls"));
    for (const Json &Seq : Events[Index].at("notify_seqs")) {
      EXPECT_EQ(At(Seq).at("kind"), "notify");
      EXPECT_EQ(At(Seq).at("event"), Index);
    }
    // Created by a CreateEvent or CreateEventEx call.
    const std::string Creator = At(Events[Index].at("seq")).at("name");
    EXPECT_TRUE(Creator == "CreateEvent" || Creator == "CreateEventEx") << Creator;
  }
}

// A service event: its arguments by type, in the member's order, and its
// status; the readable lines say the same.
TEST(ReportTimeline, ServiceCallsWithArgumentsAndStatus) {
  const Booted Boot = BootAndReport(ScenarioOptions{});
  const Json &Timeline = Boot.Report.at("timeline");
  // LocateProtocol of the PCD protocol, then GetPtr of the board name
  // token (1), a call without a status.
  ASSERT_GE(Timeline.size(), 5u);
  EXPECT_EQ(Timeline[3], Json({{"seq", 4},
                               {"kind", "service"},
                               {"name", "LocateProtocol"},
                               {"service", "LocateProtocol"},
                               {"arguments", {"PcdProtocol", nullptr, "pointer"}},
                               {"status", kSuccess}}));
  EXPECT_EQ(Timeline[4], Json({{"seq", 5},
                               {"kind", "service"},
                               {"name", "GetPtr"},
                               {"service", "GetPtr"},
                               {"arguments", {"0x0000000000000001"}},
                               {"status", nullptr}}));
  const std::string Text = sim::TimelineText(Boot.Boot->Report());
  EXPECT_EQ(Text.rfind("\nTimeline (" + std::to_string(Timeline.size()) +
                           " events)\n"
                           "  1 step install-device-list\n"
                           "  2 step entry\n"
                           "  3 driver_call DriverEntry EFI_SUCCESS\n"
                           "  4 service LocateProtocol (PcdProtocol, null, pointer) EFI_SUCCESS\n"
                           "  5 service GetPtr (0x0000000000000001)\n",
                       0),
            0u);
}

// Every new object has the same keys in every report, in this order.
TEST(ReportKeys, NewObjectsHaveFixedKeys) {
  using Ordered = nlohmann::ordered_json;
  auto Keys = [](const Ordered &Object) {
    std::vector<std::string> Names;
    for (const auto &Item : Object.items()) {
      Names.push_back(Item.key());
    }
    return Names;
  };
  const std::vector<std::string> CallKeys = {
      "service",    "base",          "length",    "type",   "capabilities",
      "attributes", "allocate_type", "alignment", "status", "seq"};
  for (const ScenarioOptions &Options : {ScenarioOptions{}, WithWindow5Failing()}) {
    Scenario Boot(Options);
    pi::Expected<pi::Done> Ran = Boot.Run();
    ASSERT_TRUE(Ran.Ok()) << Ran.Error().Message;
    const Ordered Report = Ordered::parse(sim::ReportJson(Boot.Report()));
    for (const Ordered &Call : Report.at("gcd_calls")) {
      EXPECT_EQ(Keys(Call), CallKeys);
    }
    EXPECT_EQ(Keys(Report.at("driver_calls")[0]),
              (std::vector<std::string>{"function", "status", "seq"}));
    EXPECT_EQ(Keys(Report.at("device_list").at("entries")[0]),
              (std::vector<std::string>{"attributes", "zero", "device_path", "bytes",
                                        "device_path_text", "device_path_error"}));
  }
  for (const sim::ImageStop &Stop : {sim::ImageStop{sim::ImageStop::Cause::Timeout, 0, 0x1000, 0},
                                     sim::ImageStop{sim::ImageStop::Cause::Fault, SIGSEGV, 8, 8}}) {
    sim::ScenarioReport Stopped;
    Stopped.Stop = sim::ReportStop(Stop, 0x1000, 0x1000, nullptr);
    EXPECT_EQ(Keys(Ordered::parse(sim::ReportJson(Stopped)).at("stop")),
              (std::vector<std::string>{"kind", "signal", "rva", "symbol", "access", "message"}));
  }
}

}  // namespace

// Each error is shown with whose rule it breaks: in the JSON report as the
// element of error_rules at its index, in the readable one before it.
TEST(ReportErrors, EachNamesWhoseRuleItBreaks) {
  sim::ScenarioReport Report;
  Report.Errors = {"CloseEvent of a handle that is not an event",
                   "AddMemorySpace of base 0x40000, length 0x0: refused as invalid",
                   "AllocatePool with pool type 2"};
  Report.ErrorOwners = {sim::RuleOwner::Uefi, sim::RuleOwner::Pi, sim::RuleOwner::Platform};
  const Json Written = Json::parse(sim::ReportJson(Report));
  EXPECT_EQ(Written.at("errors"), Json(Report.Errors));
  EXPECT_EQ(Written.at("error_rules"), Json::array({"UEFI", "PI", "platform"}));
  const std::string Text = sim::ReportText(Report);
  EXPECT_NE(Text.find("ERROR: UEFI: CloseEvent of a handle that is not an event\n"
                      "ERROR: PI: AddMemorySpace of base 0x40000, length 0x0: refused as invalid\n"
                      "ERROR: platform: AllocatePool with pool type 2\n"),
            std::string::npos)
      << Text;
  EXPECT_EQ(Json::parse(sim::ReportJson(sim::ScenarioReport{})).at("error_rules"), Json::array());
}

// The driver reads Setup once: by name and vendor GUID, without asking for
// the attributes, offering its 432-byte buffer. With no Setup the read
// finds nothing; a failed read shows its status.
TEST(ReportVariableCalls, TheDriversSetupReadWithItsArguments) {
  auto SetupRead = [](const Json &Result) {
    return Json::array({{{"service", "GetVariable"},
                         {"name", "Setup"},
                         {"vendor_guid", "EC87D643-EBA4-4BB5-A1E5-3F3E36B20DA9"},
                         {"attributes_null", true},
                         {"data_size", "0x00000000000001B0"},
                         {"data_null", false},
                         {"status", Result}}});
  };
  ScenarioOptions NoSetup;
  NoSetup.Setup = std::nullopt;
  ScenarioOptions Failing;
  Failing.Faults = {{Service::GetVariable, 1, EFI_OUT_OF_RESOURCES}};
  const struct {
    const char *Name;
    ScenarioOptions Options;
    Json Expected;
  } Cases[] = {
      {"default", ScenarioOptions{}, SetupRead(kSuccess)},
      {"no Setup", NoSetup, SetupRead(Status(0x800000000000000E, "EFI_NOT_FOUND"))},
      {"failing", Failing, SetupRead(kOutOfResources)},
  };
  for (const auto &Case : Cases) {
    const Booted Boot = BootAndReport(Case.Options);
    EXPECT_EQ(Boot.Report.at("variable_calls"), Case.Expected) << Case.Name;
  }
  const std::string Text = BootAndReport(ScenarioOptions{}).Text;
  EXPECT_NE(Text.find("Variable calls of the driver (1)\n"
                      "  GetVariable \"Setup\" EC87D643-EBA4-4BB5-A1E5-3F3E36B20DA9, Attributes "
                      "null, DataSize 432, Data set: EFI_SUCCESS\n"),
            std::string::npos)
      << Text;
  // A board the driver does not serve reads nothing.
  ScenarioOptions Other;
  Other.Board = u"Brivet";
  EXPECT_EQ(BootAndReport(Other).Report.at("variable_calls"), Json::array());
}
