// The driver's events as the scenario report shows them: what each was
// created with, what it waits on, and what became of it.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "uefi/uefi.h"

namespace sim {

class PeImage;
class SimFirmware;

// What an event's context points to, in terms that hold for every build.
enum class ContextKind { Null, Pool, Other };

struct EventReport {
  uint32_t Type = 0;
  EFI_TPL Tpl = 0;
  // The notify function: whether there is one and whether it is the
  // driver's code (the same in every build); its offset in the built image
  // (none for the linked driver, whose code is part of the host) and its
  // name, when the image's linker map or the linked driver's own functions
  // name it (build-specific, so in the readable report only).
  bool NotifyNull = true;
  bool NotifyInDriver = false;
  std::optional<uint64_t> NotifyOffset;
  std::string NotifySymbol;
  ContextKind Context = ContextKind::Null;
  std::optional<uint64_t> ContextOffset;  // a context inside the built image
  std::optional<EFI_GUID> Group;
  std::optional<EFI_GUID> Protocol;  // the registration the event was given to
  bool Closed = false;
  uint64_t NotifyCalls = 0;
  uint64_t CreatedSeq = 0;           // the call that created it, among the boot's events
  std::vector<uint64_t> NotifySeqs;  // each call of its notify function
};

// Every event the driver created, in order of creation. Image is the built
// image the driver runs from; null for the linked driver.
std::vector<EventReport> ReportEvents(const SimFirmware &Firmware, const PeImage *Image);

// "EVT_NOTIFY_SIGNAL", "EVT_TIMER|EVT_NOTIFY_WAIT", "0x00000001" for a bit
// that no event type has.
std::string EventTypeText(uint32_t Type);
// "TPL_CALLBACK", or the value for a level that has no name.
std::string TplText(EFI_TPL Tpl);

nlohmann::ordered_json EventsJson(const std::vector<EventReport> &Events);
void WriteEventsText(std::ostringstream &Out, const std::vector<EventReport> &Events);

}  // namespace sim
