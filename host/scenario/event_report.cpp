#include "host/scenario/event_report.h"

#include <array>
#include <utility>

#include "driver/device_list.h"
#include "host/firmware/sim_firmware.h"
#include "host/image/link_map.h"
#include "host/image/pe_image.h"
#include "host/pi/value_text.h"
#include "host/scenario/dispatch_report.h"
#include "host/scenario/report_strings.h"

namespace sim {

namespace {

using Json = nlohmann::ordered_json;

// The order of the rows is the order in which EventTypeText joins the names.
constexpr std::array<std::pair<uint32_t, const char *>, 4> kTypeBits = {{
    {EVT_TIMER, "EVT_TIMER"},
    {EVT_RUNTIME, "EVT_RUNTIME"},
    {EVT_NOTIFY_WAIT, "EVT_NOTIFY_WAIT"},
    {EVT_NOTIFY_SIGNAL, "EVT_NOTIFY_SIGNAL"},
}};

// The linked driver's notification functions, named as the image's map
// names them.
struct LinkedNotify {
  EFI_EVENT_NOTIFY Function;
  const char *Name;
};
// For the linked driver this table also decides what counts as driver code: a notification
// function without a row here is reported as outside the driver.
constexpr std::array<LinkedNotify, 4> kLinkedNotifies = {{
    {PublishDeviceList, "PublishDeviceList"},
    {OnFirstPciIo, "OnFirstPciIo"},
    {OnAwaitedProtocol, "OnAwaitedProtocol"},
    {CloseOwnEvent, "CloseOwnEvent"},
}};

std::optional<uint64_t> ImageOffset(const PeImage *Image, const void *Address) {
  if (Image == nullptr || Address == nullptr) {
    return std::nullopt;
  }
  const auto At = reinterpret_cast<uintptr_t>(Address);
  const auto Base = reinterpret_cast<uintptr_t>(Image->Base());
  // The lower bound is tested first because the unsigned subtraction would wrap below Base. The
  // end is exclusive: with Base 0x10000 and Size 0x3000, address 0x12FFF gives offset 0x2FFF and
  // 0x13000 gives none.
  if (At < Base || At - Base >= Image->Size()) {
    return std::nullopt;
  }
  return At - Base;
}

std::string LinkedName(EFI_EVENT_NOTIFY Notify) {
  for (const LinkedNotify &Row : kLinkedNotifies) {
    if (Row.Function == Notify) {
      return Row.Name;
    }
  }
  return "";
}

Json OptionalGuid(const std::optional<EFI_GUID> &Guid, bool Named) {
  if (!Guid) {
    return nullptr;
  }
  return Named ? ProtocolName(*Guid) : pi::GuidText(*Guid);
}

}  // namespace

std::vector<EventReport> ReportEvents(const SimFirmware &Firmware, const PeImage *Image) {
  std::optional<LinkMap> Map;
  if (Image != nullptr) {
    Map = LinkMap::Read(Image->LinkMapPath());
  }
  std::vector<EventReport> Out;
  for (const EventView &View : Firmware.DriverEvents()) {
    EventReport Event;
    Event.Type = View.Type;
    Event.Tpl = View.Tpl;
    const auto *Notify = reinterpret_cast<const void *>(View.Notify);
    Event.NotifyNull = Notify == nullptr;
    Event.NotifyOffset = ImageOffset(Image, Notify);
    if (Image == nullptr) {
      Event.NotifySymbol = LinkedName(View.Notify);
      Event.NotifyInDriver = !Event.NotifySymbol.empty();
    } else {
      Event.NotifyInDriver = Event.NotifyOffset.has_value();
      if (Map && Event.NotifyOffset) {
        Event.NotifySymbol = Map->Describe(*Event.NotifyOffset);
      }
    }
    if (View.Context != nullptr) {
      Event.Context = Firmware.Pool().Owns(View.Context) ? ContextKind::Pool : ContextKind::Other;
    }
    Event.ContextOffset = ImageOffset(Image, View.Context);
    Event.Group = View.Group;
    Event.Protocol = View.Protocol;
    Event.Closed = View.Closed;
    Event.NotifyCalls = View.NotifyCalls;
    Event.CreatedSeq = View.CreatedSeq;
    Event.NotifySeqs = View.NotifySeqs;
    Out.push_back(std::move(Event));
  }
  return Out;
}

std::string EventTypeText(uint32_t Type) {
  std::string Text;
  uint32_t Rest = Type;
  for (const auto &[Bit, Name] : kTypeBits) {
    if ((Type & Bit) != 0) {
      Text += (Text.empty() ? "" : "|") + std::string(Name);
      Rest &= ~Bit;
    }
  }
  if (Rest != 0 || Text.empty()) {
    Text += (Text.empty() ? "" : "|") + pi::HexField(Rest);
  }
  return Text;
}

std::string TplText(EFI_TPL Tpl) {
  const char *Name = TplName(Tpl);
  return Name != nullptr ? Name : pi::HexField(Tpl);
}

Json EventsJson(const std::vector<EventReport> &Events) {
  Json Out = Json::array();
  for (const EventReport &Event : Events) {
    Json Notify = nullptr;
    if (!Event.NotifyNull) {
      Notify = Event.NotifyInDriver ? "driver" : "outside";
    }
    Json Context = nullptr;
    if (Event.Context != ContextKind::Null) {
      Context = Event.Context == ContextKind::Pool ? "pool" : "other";
    }
    Out.push_back({{"type", pi::HexField(Event.Type)},
                   {"type_name", EventTypeText(Event.Type)},
                   {"tpl", pi::HexField(Event.Tpl)},
                   {"tpl_name", TplText(Event.Tpl)},
                   {"notify", Notify},
                   {"context", Context},
                   {"group", OptionalGuid(Event.Group, false)},
                   {"protocol", OptionalGuid(Event.Protocol, true)},
                   {"closed", Event.Closed},
                   {"notify_calls", Event.NotifyCalls},
                   {"seq", Event.CreatedSeq},
                   {"notify_seqs", Event.NotifySeqs}});
  }
  return Out;
}

void WriteEventsText(std::ostringstream &Out, const std::vector<EventReport> &Events) {
  Out << "\nDriver events (" << Events.size() << ")\n";
  for (const EventReport &Event : Events) {
    Out << "  " << EventTypeText(Event.Type) << " at " << TplText(Event.Tpl) << ", notify ";
    if (Event.NotifyNull) {
      Out << "none";
    } else {
      Out << (!Event.NotifySymbol.empty() ? Event.NotifySymbol
              : Event.NotifyInDriver      ? std::string("the driver's code")
                                          : std::string("outside the driver"));
      if (Event.NotifyOffset) {
        Out << " at RVA " << pi::HexField(*Event.NotifyOffset, 4);
      }
    }
    Out << ", context ";
    if (Event.Context == ContextKind::Null) {
      Out << "null";
    } else if (Event.ContextOffset) {
      Out << "RVA " << pi::HexField(*Event.ContextOffset, 4);
    } else {
      Out << (Event.Context == ContextKind::Pool ? "a pool block" : "set");
    }
    if (Event.Group) {
      Out << ", group " << pi::GuidText(*Event.Group);
    }
    if (Event.Protocol) {
      Out << ", waits for " << ProtocolName(*Event.Protocol);
    }
    Out << (Event.Closed ? ", closed" : ", open") << ", notified " << Event.NotifyCalls
        << " time(s)\n";
  }
}

}  // namespace sim
