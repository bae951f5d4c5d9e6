// The handler of each service: what a call through the tables does once the
// call plan has counted it and not failed it. Declared from the rows of
// services.inc, so each handler has its table member's parameters, after the
// firmware and, for a row whose failure is Served, the injected status.
#pragma once

#include <optional>

#include "host/firmware/service.h"
#include "uefi/uefi.h"

namespace sim {

class SimFirmware;

template <FailedCall Failure, typename Member>
struct HandlerOf;

template <FailedCall Failure, typename Result, typename... Args>
struct HandlerOf<Failure, Result(EFIAPI *)(Args...)> {
  using Type = Result(SimFirmware &, Args...);
};

template <typename Result, typename... Args>
struct HandlerOf<FailedCall::Served, Result(EFIAPI *)(Args...)> {
  using Type = Result(SimFirmware &, std::optional<EFI_STATUS> Fault, Args...);
};

// A Served handler's work under the injected status: an error is returned
// with nothing done, a warning after the work (see services.inc).
template <typename Work>
EFI_STATUS UnderFault(std::optional<EFI_STATUS> Fault, Work &&Do) {
  if (Fault && EFI_ERROR(*Fault)) {
    return *Fault;
  }
  const EFI_STATUS Done = Do();
  return Fault ? Warned(Done, *Fault) : Done;
}

// A service that is not provided has no handler.
#define NOT_PROVIDED(Name, Table, Tpl)
#define SERVICE(Name, Table, Failure, RestsOn, Tpl) \
  extern HandlerOf<FailedCall::Failure, decltype(Table::Name)>::Type Serve##Name;
#include "host/firmware/services.inc"

}  // namespace sim
