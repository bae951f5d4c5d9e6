// The report's timeline: every numbered record of the report (steps, the
// direct calls into the driver, the calls through the tables, notifications,
// status codes, GCD records, MMIO accesses, device list writes) as one list
// in the order of their numbers, each event with its kind and a name that an
// expected order can refer to ("gcd:AllocateMemorySpace", "mmio:write").
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/scenario/scenario.h"

namespace sim {

enum class TimelineKind { Step, DriverCall, Service, Notify, StatusCode, Gcd, Mmio, DeviceList };

// One event: its number, its kind, and where its record is in the report:
// Index into the kind's list (Steps, DriverCalls, ServiceCalls, Events,
// StatusCodes, GcdCalls, Mmio, DeviceListWrites); for a notification, Call
// is which of the event's notifications it is.
struct TimelineEvent {
  uint64_t Seq;
  TimelineKind Kind;
  size_t Index;
  size_t Call = 0;
};

std::vector<TimelineEvent> TimelineOf(const ScenarioReport &Report);

// "step", "driver_call", "service", "notify", "status_code", "gcd", "mmio",
// "device_list".
std::string_view TimelineKindName(TimelineKind Kind);

// The event's name within its kind: the step ("entry"), the function, the
// service, the protocol or group the notified event waits for
// ("PciIoProtocol", "ReadyToBoot"), the status code type ("progress"), the
// access ("read", "write"), the field written ("count", "list", "other").
std::string TimelineEventName(const ScenarioReport &Report, const TimelineEvent &Event);

// A call argument as the report shows it: a number in hex as wide as its
// type, "pointer" or "function" for one that is there, a GUID by its
// protocol name ("ReadyToBoot" for that group) or its text, a text as
// UTF-8; none for a null pointer.
std::optional<std::string> CallArgumentText(const CallArgument &Argument);

// The timeline as readable lines, one per event.
std::string TimelineText(const ScenarioReport &Report);

}  // namespace sim
