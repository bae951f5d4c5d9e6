// The scenario report as one JSON object (see ReportJson).
#include <nlohmann/json.hpp>

#include "host/decode/device_path_decoder.h"
#include "host/pi/value_text.h"
#include "host/scenario/dispatch_report.h"
#include "host/scenario/report_strings.h"
#include "host/scenario/report_timeline.h"
#include "host/scenario/scenario.h"
#include "host/text/text_codec.h"

namespace sim {

namespace {

using Json = nlohmann::ordered_json;

Json StatusJson(EFI_STATUS Status) {
  std::optional<std::string_view> Name = KnownStatusName(Status);
  return {{"value", pi::HexField(Status)},
          {"name", Name ? Json(std::string(*Name)) : Json(nullptr)}};
}

// Calls ToJson only when there is a value, so converters can take a plain reference. Whole
// builders such as StopJson and DeviceListJson are passed in the same way as the small lambdas.
template <typename Value, typename Convert>
Json Optional(const std::optional<Value> &Held, Convert ToJson) {
  return Held ? ToJson(*Held) : Json(nullptr);
}

// Returns null for no owner, where the text report prints "-". Callers must test for it, since a
// JSON string cannot be built from a null pointer.
const char *OwnerName(GcdOwner Owner) {
  switch (Owner) {
    case GcdOwner::Driver:
      return "driver";
    case GcdOwner::Other:
      return "other";
    case GcdOwner::None:
      break;
  }
  return nullptr;
}

Json StatusCodeJson(const StatusCodeRecord &Code) {
  return {{"type", pi::HexField(Code.Type)},
          {"value", pi::HexField(Code.Value)},
          {"instance", Code.Instance}};
}

Json StatusCodesJson(const std::vector<StatusCodeRecord> &Codes) {
  Json Out = Json::array();
  for (const StatusCodeRecord &Code : Codes) {
    Json Entry = StatusCodeJson(Code);
    Entry["seq"] = Code.Seq;
    Out.push_back(std::move(Entry));
  }
  return Out;
}

Json GcdJson(const std::vector<GcdDescriptorReport> &Map) {
  Json Out = Json::array();
  for (const GcdDescriptorReport &Entry : Map) {
    const char *Owner = OwnerName(Entry.Owner);
    Out.push_back({{"base", pi::HexField(Entry.Base)},
                   {"length", pi::HexField(Entry.Length)},
                   {"type", GcdMemoryTypeName(Entry.Type)},
                   {"attributes", pi::HexField(Entry.Attributes)},
                   {"capabilities", pi::HexField(Entry.Capabilities)},
                   {"owner", Owner != nullptr ? Json(Owner) : Json(nullptr)}});
  }
  return Out;
}

Json MmioAccessJson(const MmioAccess &Access) {
  return {{"op", Access.Kind == MmioAccess::Op::Read ? "read" : "write"},
          {"address", pi::HexField(Access.Address)},
          {"value", pi::HexField(Access.Value)}};
}

Json MmioJson(const std::vector<MmioAccess> &Trace, const std::vector<uint64_t> &Seqs) {
  Json Out = Json::array();
  for (size_t Index = 0; Index < Trace.size(); Index++) {
    Json Entry = MmioAccessJson(Trace[Index]);
    Entry["seq"] = Index < Seqs.size() ? Seqs[Index] : 0;
    Out.push_back(std::move(Entry));
  }
  return Out;
}

Json RegistersJson(const std::map<uint32_t, uint32_t> &Registers) {
  Json Out = Json::object();
  for (const auto &[Register, Value] : Registers) {
    Out[pi::HexField(Register)] = pi::HexField(Value);
  }
  return Out;
}

Json EntriesJson(const std::vector<DeviceEntryReport> &Entries) {
  Json Out = Json::array();
  for (const DeviceEntryReport &Entry : Entries) {
    Json Text = nullptr;
    Json Error = nullptr;
    if (Entry.DevicePath) {
      pi::Expected<std::string> Decoded = devpath::DecodeDevicePathUtf8(*Entry.DevicePath);
      if (Decoded) {
        Text = *Decoded;
      } else {
        Error = {{"offset", Decoded.Error().Offset}, {"message", Decoded.Error().Message}};
      }
    }
    Out.push_back({{"attributes", pi::HexField(Entry.Attributes)},
                   {"zero", pi::HexField(Entry.Zero)},
                   {"device_path", Optional(Entry.DevicePath,
                                            [](const std::vector<uint8_t> &Path) {
                                              return Json(text::BytesToHex(Path));
                                            })},
                   {"bytes", EntryRecordHex(Entry.Record)},
                   {"device_path_text", Text},
                   {"device_path_error", Error}});
  }
  return Out;
}

// Every key in every call: null where the service takes no such argument.
Json GcdCallJson(const GcdCallRecord &Call) {
  const GcdCallArguments Given = GcdCallArgumentsOf(Call);
  auto Hex = [](const std::optional<uint64_t> &Value) {
    return Optional(Value, [](uint64_t Held) { return Json(pi::HexField(Held)); });
  };
  return {{"service", std::string(ServiceName(Call.Called))},
          {"base", pi::HexField(Call.Base)},
          {"length", Hex(Given.Length)},
          {"type", Optional(Given.Type, [](const std::string &Name) { return Json(Name); })},
          {"capabilities", Hex(Given.Capabilities)},
          {"attributes", Hex(Given.Attributes)},
          {"allocate_type",
           Optional(Given.AllocateType, [](const std::string &Name) { return Json(Name); })},
          {"alignment", Hex(Given.Alignment)},
          {"status", StatusJson(Call.Status)}};
}

Json GcdCallsJson(const std::vector<GcdCallRecord> &Calls) {
  Json Out = Json::array();
  for (const GcdCallRecord &Call : Calls) {
    Json Entry = GcdCallJson(Call);
    Entry["seq"] = Call.Seq;
    Out.push_back(std::move(Entry));
  }
  return Out;
}

Json DriverCallJson(const DriverCallReport &Call) {
  return {{"function", std::string(DriverFunctionName(Call.Function))},
          {"status", StatusJson(Call.Status)}};
}

// Every key in every call: null where the driver passed a null pointer.
Json VariableCallsJson(const std::vector<VariableCallRecord> &Calls) {
  Json Out = Json::array();
  for (const VariableCallRecord &Call : Calls) {
    Out.push_back(
        {{"service", "GetVariable"},
         {"name",
          Optional(Call.Name, [](const std::u16string &Name) { return Json(ReportUtf8(Name)); })},
         {"vendor_guid",
          Optional(Call.Vendor, [](const EFI_GUID &Guid) { return Json(pi::GuidText(Guid)); })},
         {"attributes_null", Call.AttributesNull},
         {"data_size",
          Optional(Call.DataSize, [](uint64_t Size) { return Json(pi::HexField(Size)); })},
         {"data_null", Call.DataNull},
         {"status", StatusJson(Call.Status)}});
  }
  return Out;
}

Json DriverCallsJson(const std::vector<DriverCallReport> &Calls) {
  Json Out = Json::array();
  for (const DriverCallReport &Call : Calls) {
    Json Entry = DriverCallJson(Call);
    Entry["seq"] = Call.Seq;
    Out.push_back(std::move(Entry));
  }
  return Out;
}

Json ServiceCallJson(const ServiceCallRecord &Call) {
  Json Arguments = Json::array();
  for (const CallArgument &Argument : Call.Arguments) {
    const std::optional<std::string> Text = CallArgumentText(Argument);
    Arguments.push_back(Text ? Json(*Text) : Json(nullptr));
  }
  return {{"service", std::string(ServiceName(Call.Called))},
          {"arguments", Arguments},
          {"status", Optional(Call.Status, StatusJson)}};
}

Json DeviceListWriteJson(const DeviceListWriteReport &Written) {
  const DeviceListWrite &Write = Written.Write;
  Json Value = pi::HexField(static_cast<uint8_t>(Write.Value));
  if (Write.Field == DeviceListField::List) {
    Value = Write.Value != 0 ? Json("pointer") : Json(nullptr);
  }
  return {{"consumer", Written.Consumer}, {"offset", Write.Offset}, {"value", Value}};
}

// Each event: its number, kind and name first, then the fields of its
// record as the report's own list of that kind shows them.
Json TimelineJson(const ScenarioReport &Report) {
  Json Out = Json::array();
  for (const TimelineEvent &Event : TimelineOf(Report)) {
    Json Entry = {{"seq", Event.Seq},
                  {"kind", std::string(TimelineKindName(Event.Kind))},
                  {"name", TimelineEventName(Report, Event)}};
    Json Details = Json::object();
    switch (Event.Kind) {
      case TimelineKind::Step:
        break;
      case TimelineKind::DriverCall:
        Details = DriverCallJson(Report.DriverCalls[Event.Index]);
        break;
      case TimelineKind::Service:
        Details = ServiceCallJson(Report.ServiceCalls[Event.Index]);
        break;
      case TimelineKind::Notify:
        Details = {{"event", Event.Index}};
        break;
      case TimelineKind::StatusCode:
        Details = StatusCodeJson(Report.StatusCodes[Event.Index]);
        break;
      case TimelineKind::Gcd:
        Details = GcdCallJson(Report.GcdCalls[Event.Index]);
        break;
      case TimelineKind::Mmio:
        Details = MmioAccessJson(Report.Mmio[Event.Index]);
        break;
      case TimelineKind::DeviceList:
        Details = DeviceListWriteJson(Report.DeviceListWrites[Event.Index]);
        break;
    }
    for (const auto &[Key, Value] : Details.items()) {
      Entry[Key] = Value;
    }
    Out.push_back(std::move(Entry));
  }
  return Out;
}

// Every key in every stop: null where the stop has no such fact.
Json StopJson(const ImageStopReport &Stop) {
  const bool Fault = Stop.Stop.What == ImageStop::Cause::Fault;
  auto Text = [](const std::string &Held) { return Held.empty() ? Json(nullptr) : Json(Held); };
  return {{"kind", Fault ? "fault" : "timeout"},
          {"signal", Text(Stop.SignalName)},
          {"rva",
           Optional(Stop.Rva,
                    [](uint64_t Rva) { return Json(pi::HexField(static_cast<uint32_t>(Rva))); })},
          {"symbol", Text(Stop.Symbol)},
          {"access",
           Optional(Stop.Access, [](uint64_t Address) { return Json(pi::HexField(Address)); })},
          {"message", ReportUtf8(Stop.Line)}};
}

// Every key in every report: what was never written is null.
Json DeviceListJson(const DeviceListReport &List) {
  Json Out;
  Out["written"] = List.Written;
  // Count and the null flag mean something only once the driver has written the interface, so both
  // are null until then.
  Out["count"] = List.Written ? Json(List.Count) : Json(nullptr);
  Out["list_null"] = List.Written ? Json(List.ListNull) : Json(nullptr);
  // Null says that no entries were captured, which differs from [] for a captured list that is
  // empty.
  Out["entries"] = Optional(List.Entries, EntriesJson);
  Out["list_written_first"] = List.ListWrittenFirst;
  Out["other_bytes_intact"] = List.OtherBytesIntact;
  return Out;
}

// "call" is the one chosen to fail and "calls" is how many were made. A fault on call 3 after 2
// calls shows 3, 2 and false.
Json FaultsJson(const std::vector<FaultReport> &Faults) {
  Json Out = Json::array();
  for (const FaultReport &Fault : Faults) {
    Out.push_back({{"service", std::string(ServiceName(Fault.Fault.Called))},
                   {"call", Fault.Fault.N},
                   {"status", StatusJson(Fault.Fault.Status)},
                   {"calls", Fault.Calls},
                   {"fired", Fault.Fired()}});
  }
  return Out;
}

Json FindingsJson(const std::vector<Finding> &Found) {
  Json Out = Json::array();
  for (const Finding &Item : Found) {
    Out.push_back(
        {{"kind", std::string(FindingName(Item.Kind))}, {"message", ReportUtf8(Item.Message)}});
  }
  return Out;
}

Json ErrorsJson(const std::vector<std::string> &Errors) {
  Json Out = Json::array();
  for (const std::string &Error : Errors) {
    // The dump at the end of ReportJson throws on a string that is not valid UTF-8, so messages go
    // through ReportUtf8 before they enter the document.
    Out.push_back(ReportUtf8(Error));
  }
  return Out;
}

Json ErrorOwnersJson(const std::vector<RuleOwner> &Owners) {
  Json Out = Json::array();
  for (RuleOwner Owner : Owners) {
    Out.push_back(std::string(RuleOwnerName(Owner)));
  }
  return Out;
}

Json DispatchJson(const DispatchReport &Dispatch) {
  Json Drivers = Json::array();
  for (const DispatchedDriverReport &Driver : Dispatch.Drivers) {
    const bool Started = Driver.StartedAt.has_value();
    Json Missing = Json::array();
    for (const EFI_GUID &Protocol : Driver.Wait.Missing) {
      Missing.push_back(ProtocolName(Protocol));
    }
    Drivers.push_back(
        {{"name", pi::GuidText(Driver.Name)},
         {"user_interface",
          Optional(Driver.UserInterface,
                   [](const std::string &Name) { return Json(ReportUtf8(Name)); })},
         {"offset", pi::HexField(Driver.Offset)},
         {"expression",
          Optional(Driver.Expression, [](const std::string &Text) { return Json(Text); })},
         {"started", Started},
         {"started_at", Started ? Json(BootStepName(*Driver.StartedAt)) : Json(nullptr)},
         {"waits_for", Started ? Json(nullptr) : Json(WaitReasonName(Driver.Wait.Reason))},
         {"missing", Missing}});
  }
  return {{"from", ContainerName(Dispatch.From)}, {"drivers", Drivers}};
}

}  // namespace

std::string ReportJson(const ScenarioReport &Report) {
  Json Out;
  Out["schema"] = kReportSchema;
  Out["board"] =
      Optional(Report.Board, [](const std::u16string &Name) { return Json(ReportUtf8(Name)); });
  Out["entry_status"] = Report.EntryRan ? StatusJson(Report.EntryStatus) : Json(nullptr);
  Out["stop"] = Optional(Report.Stop, StopJson);
  Out["driver_calls"] = DriverCallsJson(Report.DriverCalls);
  Out["status_codes"] = StatusCodesJson(Report.StatusCodes);
  Out["gcd_memory"] = GcdJson(Report.GcdMemory);
  Out["gcd_calls"] = GcdCallsJson(Report.GcdCalls);
  Out["variable_calls"] = VariableCallsJson(Report.VariableCalls);
  Out["mmio"] = MmioJson(Report.Mmio, Report.MmioSeqs);
  Out["indirect_registers"] = RegistersJson(Report.IndirectRegisters);
  Out["device_list"] = Optional(Report.DeviceList, DeviceListJson);
  Out["open_events"] = Report.OpenEvents;
  Out["events"] = EventsJson(Report.Events);
  Out["calls_into_unloaded_image"] = Report.CallsIntoUnloadedImage;
  Out["pool"] = {{"live_blocks", Report.LiveBlocks},
                 {"live_bytes", Report.LiveBytes},
                 {"handed_over_blocks", Report.HandedOver.Blocks},
                 {"handed_over_bytes", Report.HandedOver.Bytes}};
  Out["faults"] = FaultsJson(Report.Faults);
  Out["errors"] = ErrorsJson(Report.Errors);
  Out["error_rules"] = ErrorOwnersJson(Report.ErrorOwners);
  Out["findings"] = FindingsJson(Findings(Report));
  Out["timeline"] = TimelineJson(Report);
  // Last, so that a dispatched boot's report reads as the image's own up to it.
  Out["dispatch"] = Optional(Report.Dispatch, DispatchJson);
  return Out.dump();
}

}  // namespace sim
