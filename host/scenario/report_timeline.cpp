#include "host/scenario/report_timeline.h"

#include <algorithm>
#include <sstream>

#include "host/pi/value_text.h"
#include "host/scenario/dispatch_report.h"
#include "host/scenario/report_strings.h"
#include "support/firmware_tables.h"

namespace sim {

namespace {

const char *FieldName(DeviceListField Field) {
  switch (Field) {
    case DeviceListField::Count:
      return "count";
    case DeviceListField::List:
      return "list";
    case DeviceListField::Other:
      break;
  }
  return "other";
}

// The status code types by their low byte; a report of another type is
// named by its value.
std::string StatusCodeTypeName(uint32_t Type) {
  switch (Type & 0xFF) {
    case 1:
      return "progress";
    case 2:
      return "error";
    case 3:
      return "debug";
    default:
      return pi::HexField(Type);
  }
}

// A protocol by its name, the ready-to-boot group as "ReadyToBoot", any
// other GUID as its text.
std::string GuidName(const EFI_GUID &Guid) {
  return GuidEqual(Guid, gEfiEventReadyToBootGuid) ? "ReadyToBoot" : ProtocolName(Guid);
}

std::string NotifiedName(const EventReport &Event) {
  if (Event.Protocol) {
    return GuidName(*Event.Protocol);
  }
  return Event.Group ? GuidName(*Event.Group) : "event";
}

std::string StatusWords(EFI_STATUS Status) {
  return StatusName(Status);
}

// What follows the kind and name on the event's readable line.
std::string Details(const ScenarioReport &Report, const TimelineEvent &Event) {
  std::string Text;
  switch (Event.Kind) {
    case TimelineKind::Step:
      break;
    case TimelineKind::DriverCall:
      Text = StatusWords(Report.DriverCalls[Event.Index].Status);
      break;
    case TimelineKind::Service: {
      const ServiceCallRecord &Call = Report.ServiceCalls[Event.Index];
      Text = "(";
      for (size_t Index = 0; Index < Call.Arguments.size(); Index++) {
        Text += (Index == 0 ? "" : ", ") + CallArgumentText(Call.Arguments[Index]).value_or("null");
      }
      Text += ")";
      if (Call.Status) {
        Text += " " + StatusWords(*Call.Status);
      }
      break;
    }
    case TimelineKind::Notify:
      Text = "event " + std::to_string(Event.Index);
      break;
    case TimelineKind::StatusCode: {
      const StatusCodeRecord &Code = Report.StatusCodes[Event.Index];
      Text = "value " + pi::HexField(Code.Value) + " instance " + std::to_string(Code.Instance);
      break;
    }
    case TimelineKind::Gcd: {
      const GcdCallRecord &Call = Report.GcdCalls[Event.Index];
      Text = "base " + pi::HexNumber(Call.Base) + " " + StatusWords(Call.Status);
      break;
    }
    case TimelineKind::Mmio: {
      const MmioAccess &Access = Report.Mmio[Event.Index];
      Text = pi::HexNumber(Access.Address) + " " + pi::HexField(Access.Value);
      break;
    }
    case TimelineKind::DeviceList: {
      const DeviceListWriteReport &Written = Report.DeviceListWrites[Event.Index];
      Text = "consumer " + std::to_string(Written.Consumer) + " offset " +
             std::to_string(Written.Write.Offset) + " ";
      Text += Written.Write.Field == DeviceListField::List
                  ? (Written.Write.Value != 0 ? "set" : "null")
                  : pi::HexField(static_cast<uint8_t>(Written.Write.Value));
      break;
    }
  }
  return Text;
}

}  // namespace

std::vector<TimelineEvent> TimelineOf(const ScenarioReport &Report) {
  std::vector<TimelineEvent> Events;
  auto Add = [&](uint64_t Seq, TimelineKind Kind, size_t Index, size_t Call = 0) {
    if (Seq != 0) {
      Events.push_back({Seq, Kind, Index, Call});
    }
  };
  for (size_t Index = 0; Index < Report.Steps.size(); Index++) {
    Add(Report.Steps[Index].Seq, TimelineKind::Step, Index);
  }
  for (size_t Index = 0; Index < Report.DriverCalls.size(); Index++) {
    Add(Report.DriverCalls[Index].Seq, TimelineKind::DriverCall, Index);
  }
  for (size_t Index = 0; Index < Report.ServiceCalls.size(); Index++) {
    Add(Report.ServiceCalls[Index].Seq, TimelineKind::Service, Index);
  }
  for (size_t Index = 0; Index < Report.Events.size(); Index++) {
    const std::vector<uint64_t> &Notified = Report.Events[Index].NotifySeqs;
    for (size_t Call = 0; Call < Notified.size(); Call++) {
      Add(Notified[Call], TimelineKind::Notify, Index, Call);
    }
  }
  for (size_t Index = 0; Index < Report.StatusCodes.size(); Index++) {
    Add(Report.StatusCodes[Index].Seq, TimelineKind::StatusCode, Index);
  }
  for (size_t Index = 0; Index < Report.GcdCalls.size(); Index++) {
    Add(Report.GcdCalls[Index].Seq, TimelineKind::Gcd, Index);
  }
  for (size_t Index = 0; Index < Report.MmioSeqs.size() && Index < Report.Mmio.size(); Index++) {
    Add(Report.MmioSeqs[Index], TimelineKind::Mmio, Index);
  }
  for (size_t Index = 0; Index < Report.DeviceListWrites.size(); Index++) {
    Add(Report.DeviceListWrites[Index].Write.Seq, TimelineKind::DeviceList, Index);
  }
  std::sort(
      Events.begin(), Events.end(),
      [](const TimelineEvent &Left, const TimelineEvent &Right) { return Left.Seq < Right.Seq; });
  return Events;
}

std::string_view TimelineKindName(TimelineKind Kind) {
  switch (Kind) {
    case TimelineKind::Step:
      return "step";
    case TimelineKind::DriverCall:
      return "driver_call";
    case TimelineKind::Service:
      return "service";
    case TimelineKind::Notify:
      return "notify";
    case TimelineKind::StatusCode:
      return "status_code";
    case TimelineKind::Gcd:
      return "gcd";
    case TimelineKind::Mmio:
      return "mmio";
    case TimelineKind::DeviceList:
      break;
  }
  return "device_list";
}

std::string TimelineEventName(const ScenarioReport &Report, const TimelineEvent &Event) {
  switch (Event.Kind) {
    case TimelineKind::Step:
      return BootStepName(Report.Steps[Event.Index].Step);
    case TimelineKind::DriverCall:
      return std::string(DriverFunctionName(Report.DriverCalls[Event.Index].Function));
    case TimelineKind::Service:
      return std::string(ServiceName(Report.ServiceCalls[Event.Index].Called));
    case TimelineKind::Notify:
      return NotifiedName(Report.Events[Event.Index]);
    case TimelineKind::StatusCode:
      return StatusCodeTypeName(Report.StatusCodes[Event.Index].Type);
    case TimelineKind::Gcd:
      return std::string(ServiceName(Report.GcdCalls[Event.Index].Called));
    case TimelineKind::Mmio:
      return Report.Mmio[Event.Index].Kind == MmioAccess::Op::Read ? "read" : "write";
    case TimelineKind::DeviceList:
      break;
  }
  return FieldName(Report.DeviceListWrites[Event.Index].Write.Field);
}

std::optional<std::string> CallArgumentText(const CallArgument &Argument) {
  struct Visitor {
    std::optional<std::string> operator()(const NullArgument &) const { return std::nullopt; }
    std::optional<std::string> operator()(const NumberArgument &Number) const {
      return pi::HexField(Number.Value, Number.Bytes);
    }
    std::optional<std::string> operator()(const PointerArgument &) const { return "pointer"; }
    std::optional<std::string> operator()(const FunctionArgument &) const { return "function"; }
    std::optional<std::string> operator()(const GuidArgument &Guid) const {
      return GuidName(Guid.Guid);
    }
    std::optional<std::string> operator()(const std::u16string &Text) const {
      return ReportUtf8(Text);
    }
  };
  return std::visit(Visitor{}, Argument);
}

std::string TimelineText(const ScenarioReport &Report) {
  const std::vector<TimelineEvent> Events = TimelineOf(Report);
  std::ostringstream Out;
  Out << "\nTimeline (" << Events.size() << " events)\n";
  for (const TimelineEvent &Event : Events) {
    Out << "  " << Event.Seq << " " << TimelineKindName(Event.Kind) << " "
        << TimelineEventName(Report, Event);
    const std::string More = Details(Report, Event);
    Out << (More.empty() ? "" : " ") << More << "\n";
  }
  return Out.str();
}

}  // namespace sim
