#include "host/firmware/call_plan.h"

#include <stdexcept>
#include <string>

namespace sim {

void CallPlan::FailCall(Service Called, uint64_t N, EFI_STATUS Status) {
  if (!CanFail(Called)) {
    throw std::invalid_argument(std::string(ServiceName(Called)) + " cannot be made to fail");
  }
  Faults[{Called, N}] = Status;
}

std::optional<EFI_STATUS> CallPlan::Enter(Service Called) {
  uint64_t N = ++Counts[ServiceIndex(Called)];
  Entered.push_back(Called);
  auto Found = Faults.find({Called, N});
  if (Found == Faults.end()) {
    return std::nullopt;
  }
  return Found->second;
}

}  // namespace sim
