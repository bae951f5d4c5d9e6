// The driver's events in the scenario report: how each was created, what it
// waits on and what became of it.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "host/pi/value_text.h"
#include "host/scenario/event_report.h"
#include "scenario_boot.h"
#include "uefi/platform_guids.h"

namespace {

using Json = nlohmann::ordered_json;

// Creation order and arguments of the sequence and the PCI I/O notification.
TEST(ScenarioEventsTest, ReportShowsEachEventAsTheDriverCreatedIt) {
  const Booted Run = BootWith(sim::ScenarioOptions{});
  const std::vector<sim::EventReport> &Events = Run.Report.Events;
  ASSERT_EQ(Events.size(), 4u);
  const EFI_TPL Tpls[] = {TPL_CALLBACK, TPL_NOTIFY, TPL_NOTIFY, TPL_CALLBACK};
  const char *Names[] = {"OnFirstPciIo", "CloseOwnEvent", "CloseOwnEvent", "OnAwaitedProtocol"};
  for (size_t Index = 0; Index < Events.size(); Index++) {
    const sim::EventReport &Event = Events[Index];
    EXPECT_EQ(Event.Type, EVT_NOTIFY_SIGNAL) << Index;
    EXPECT_EQ(Event.Tpl, Tpls[Index]) << Index;
    EXPECT_EQ(Event.NotifySymbol, Names[Index]) << Index;
    EXPECT_TRUE(Event.NotifyInDriver) << Index;
    EXPECT_EQ(Event.Context, sim::ContextKind::Null) << Index;
    EXPECT_TRUE(Event.Closed) << Index;
    EXPECT_EQ(Event.NotifyCalls, 1u) << Index;
    EXPECT_EQ(Event.Group.has_value(), Index == 1 || Index == 2) << Index;
  }
  auto Text = [](const std::optional<EFI_GUID> &Guid) {
    return Guid ? pi::GuidText(*Guid) : std::string("none");
  };
  EXPECT_EQ(Text(Events[0].Protocol), pi::GuidText(gEfiPciIoProtocolGuid));
  EXPECT_EQ(Text(Events[1].Group), pi::GuidText(gEfiEventReadyToBootGuid));
  EXPECT_EQ(Text(Events[2].Group), pi::GuidText(gEfiEventReadyToBootGuid));
  EXPECT_EQ(Text(Events[3].Protocol), pi::GuidText(gAwaitedProtocolGuid));
  EXPECT_EQ(sim::EventTypeText(0x80000201), "EVT_TIMER|EVT_NOTIFY_SIGNAL|0x00000001");
  EXPECT_EQ(sim::TplText(5), "0x0000000000000005");
}

// An event that another caller made with a pool context and a notify
// function outside the driver reads as such.
TEST(ScenarioEventsTest, ContextAndNotifyOutsideTheDriverAreShown) {
  sim::Scenario Boot(sim::ScenarioOptions{});
  pi::Expected<pi::Done> Ran = Boot.Run();
  ASSERT_TRUE(Ran.Ok()) << Ran.Error().Message;
  void *Context = nullptr;
  EFI_BOOT_SERVICES *Services = Boot.Firmware().BootServices();
  ASSERT_EQ(Services->AllocatePool(EfiBootServicesData, 8, &Context), EFI_SUCCESS);
  EFI_EVENT Event = nullptr;
  ASSERT_EQ(Services->CreateEvent(
                EVT_NOTIFY_SIGNAL, TPL_CALLBACK, [](EFI_EVENT, VOID *) EFIAPI {}, Context, &Event),
            EFI_SUCCESS);
  const sim::ScenarioReport Report = Boot.Report();
  ASSERT_FALSE(Report.Events.empty());
  EXPECT_EQ(Report.Events.back().Context, sim::ContextKind::Pool);
  EXPECT_FALSE(Report.Events.back().NotifyInDriver);
  const Json Last = sim::EventsJson(Report.Events).back();
  EXPECT_EQ(Last["notify"], "outside");
  EXPECT_EQ(Last["context"], "pool");
  EXPECT_EQ(Last["closed"], false);
  EXPECT_EQ(Last["notify_calls"], 0);
}

}  // namespace
