#include "host/firmware/misuse_log.h"

#include <utility>

namespace sim {

std::string_view RuleOwnerName(RuleOwner Owner) {
  switch (Owner) {
    case RuleOwner::Uefi:
      return "UEFI";
    case RuleOwner::Pi:
      return "PI";
    case RuleOwner::Platform:
      return "platform";
  }
  return "unknown";
}

void MisuseLog::Record(RuleOwner Owner, std::string Message) {
  Texts.push_back(std::move(Message));
  Rules.push_back(Owner);
}

}  // namespace sim
