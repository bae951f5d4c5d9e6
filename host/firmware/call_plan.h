// The plan of the driver's calls through the tables: how many of each
// service it made, in which order, and which of them are to fail.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "host/firmware/service.h"
#include "uefi/base_types.h"

namespace sim {

class CallPlan {
 public:
  // The Nth call (from 1) of Called fails with Status. A service that cannot
  // fail is refused (std::invalid_argument).
  void FailCall(Service Called, uint64_t N, EFI_STATUS Status);

  uint64_t Calls(Service Called) const { return Counts[ServiceIndex(Called)]; }
  const std::vector<Service> &Log() const { return Entered; }

  // Counts a call; the injected status when this call is to fail.
  std::optional<EFI_STATUS> Enter(Service Called);

 private:
  std::array<uint64_t, kServiceCount> Counts{};
  std::vector<Service> Entered;
  std::map<std::pair<Service, uint64_t>, EFI_STATUS> Faults;
};

}  // namespace sim
