// The dispatch part of the scenario report, shared by its text and JSON forms.
#pragma once

#include <sstream>
#include <string>

#include "host/scenario/scenario.h"

namespace sim {

// A protocol by its name in dependency expressions, else by its GUID.
std::string ProtocolName(const EFI_GUID &Protocol);
const char *ContainerName(DriverContainer From);
// The JSON word for why a driver waits.
const char *WaitReasonName(WaitReason Reason);
// Why a driver waits, as a sentence.
std::string WaitText(const DriverWait &Wait);
void WriteDispatchText(std::ostringstream &Out, const DispatchReport &Dispatch);

}  // namespace sim
