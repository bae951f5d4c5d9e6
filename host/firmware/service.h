// The simulated firmware's services by name: one enumerator per row of
// services.inc, and what the rows say of each.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "uefi/boot_services.h"
#include "uefi/status.h"

namespace sim {

enum class Service : uint8_t {
#define SERVICE(Name, Table, Failure, RestsOn, Tpl) Name,
#include "host/firmware/services.inc"
};

// What a call that is made to fail does; see services.inc. NotProvided: a
// service the simulation does not serve, which cannot be made to fail.
enum class FailedCall { Status, Null, Served, Never, NotProvided };

constexpr std::array kServices = {
#define SERVICE(Name, Table, Failure, RestsOn, Tpl) Service::Name,
#include "host/firmware/services.inc"
};

constexpr size_t kServiceCount = kServices.size();

constexpr size_t ServiceIndex(Service Of) {
  return static_cast<size_t>(Of);
}

constexpr std::string_view ServiceName(Service Of) {
  constexpr std::array<std::string_view, kServiceCount> Names = {
#define SERVICE(Name, Table, Failure, RestsOn, Tpl) #Name,
#include "host/firmware/services.inc"
  };
  return Names[ServiceIndex(Of)];
}

constexpr FailedCall FailureOf(Service Of) {
  constexpr std::array<FailedCall, kServiceCount> Failures = {
#define SERVICE(Name, Table, Failure, RestsOn, Tpl) FailedCall::Failure,
#include "host/firmware/services.inc"
  };
  return Failures[ServiceIndex(Of)];
}

// The highest TPL that a caller of the service may run at.
constexpr EFI_TPL CallerTplLimit(Service Of) {
  constexpr std::array<EFI_TPL, kServiceCount> Limits = {
#define SERVICE(Name, Table, Failure, RestsOn, Tpl) Tpl,
#include "host/firmware/services.inc"
  };
  return Limits[ServiceIndex(Of)];
}

// The result of a call made to return the warning Warning, whose work gave
// Done: an error of the work itself stands, any success reads as Warning.
constexpr EFI_STATUS Warned(EFI_STATUS Done, EFI_STATUS Warning) {
  return EFI_ERROR(Done) ? Done : Warning;
}

constexpr bool CanFail(Service Of) {
  return FailureOf(Of) != FailedCall::Never && FailureOf(Of) != FailedCall::NotProvided;
}

// Whether the simulation serves the service: false for a NOT_PROVIDED row.
constexpr bool Provided(Service Of) {
  return FailureOf(Of) != FailedCall::NotProvided;
}

// The service of that exact name; none for any other text.
std::optional<Service> ServiceFromName(std::string_view Name);

// The names of the services that can be made to fail, in row order.
const std::vector<std::string> &FailableServiceNames();

std::ostream &operator<<(std::ostream &Out, Service Of);

}  // namespace sim
