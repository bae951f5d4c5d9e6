/*
 * Turns service names into enumerators and back for text input and output, by scanning the service
 * list in row order.
 */
#include "host/firmware/service.h"

#include <ostream>

namespace sim {

std::optional<Service> ServiceFromName(std::string_view Name) {
  for (Service Candidate : kServices) {
    if (ServiceName(Candidate) == Name) {
      return Candidate;
    }
  }
  return std::nullopt;
}

const std::vector<std::string> &FailableServiceNames() {
  // Built on the first call and then shared, so the returned reference stays valid between calls.
  static const std::vector<std::string> Names = [] {
    std::vector<std::string> Failable;
    for (Service Candidate : kServices) {
      if (CanFail(Candidate)) {
        Failable.emplace_back(ServiceName(Candidate));
      }
    }
    return Failable;
  }();
  return Names;
}

std::ostream &operator<<(std::ostream &Out, Service Of) {
  return Out << ServiceName(Of);
}

}  // namespace sim
