#include "host/scenario/dispatcher.h"

#include <algorithm>
#include <utility>

#include "host/pi/known_protocols.h"

namespace sim {

namespace {

// A driver without an expression counts as Boolean, so the passes consider it and Holds() applies
// the architectural-protocol rule to it.
fwfile::DepexKind KindOf(const DispatchedDriver &Driver) {
  return Driver.Depex ? Driver.Depex->Kind() : fwfile::DepexKind::Boolean;
}

// The file a BEFORE or AFTER expression names.
const EFI_GUID &Neighbour(const DispatchedDriver &Driver) {
  // Needs a driver whose kind is Before or After; callers test KindOf() first, and a kind other
  // than Boolean implies that Depex is present.
  return Driver.Depex->Instructions.front().Guid;
}

std::vector<EFI_GUID> AbsentArchProtocols(const fwfile::ProtocolPresence &IsInstalled) {
  std::vector<EFI_GUID> Absent;
  for (const pi::KnownProtocol &Protocol : pi::KnownProtocols()) {
    if (Protocol.Kind == pi::ProtocolKind::Architectural && !IsInstalled(Protocol.Guid)) {
      Absent.push_back(Protocol.Guid);
    }
  }
  return Absent;
}

}  // namespace

Dispatcher::Dispatcher(std::vector<DispatchedDriver> Files, std::vector<EFI_GUID> AprioriList,
                       fwfile::ProtocolPresence Installed, StartDriver Starter)
    : Apriori(std::move(AprioriList)),
      IsInstalled(std::move(Installed)),
      Start(std::move(Starter)) {
  for (DispatchedDriver &File : Files) {
    // Read before the move below, which takes the expression out of File.
    bool Sor = File.Depex && File.Depex->Sor();
    Drivers.push_back({std::move(File), Sor ? DriverState::Unrequested : DriverState::Dependent});
  }
}

std::optional<size_t> Dispatcher::Find(const EFI_GUID &Name) const {
  for (size_t Index = 0; Index < Drivers.size(); Index++) {
    if (GuidEqual(Drivers[Index].File.Name, Name)) {
      return Index;
    }
  }
  return std::nullopt;
}

bool Dispatcher::Holds(const Entry &Driver) const {
  if (!Driver.File.Depex) {
    return AbsentArchProtocols(IsInstalled).empty();
  }
  return fwfile::EvaluateDepex(*Driver.File.Depex, IsInstalled).Holds;
}

void Dispatcher::StartNeighbours(const EFI_GUID &Name, fwfile::DepexKind Kind) {
  for (size_t Index = 0; Index < Drivers.size(); Index++) {
    const Entry &Driver = Drivers[Index];
    // The state is tested anew for each index, because a start made earlier in this loop may have
    // recursed and started this driver too.
    if (Driver.State == DriverState::Dependent && KindOf(Driver.File) == Kind &&
        GuidEqual(Neighbour(Driver.File), Name)) {
      StartWithNeighbours(Index);
    }
  }
}

// With file 0 AFTER file 1, file 1 due to start and file 2 BEFORE file 1, a call for index 1 gives
// the start order 2, 1, 0. Neighbours of neighbours are started the same way by recursion.
void Dispatcher::StartWithNeighbours(size_t Index) {
  // Scheduled first, so that a neighbour naming this driver in turn does
  // not start it twice.
  Drivers[Index].State = DriverState::Scheduled;
  const EFI_GUID Name = Drivers[Index].File.Name;
  StartNeighbours(Name, fwfile::DepexKind::Before);
  // State and Order are updated ahead of the callback, so code that runs inside it finds this
  // driver already Started.
  Drivers[Index].State = DriverState::Started;
  Order.push_back(Index);
  Start(Index);
  StartNeighbours(Name, fwfile::DepexKind::After);
}

bool Dispatcher::Dispatch() {
  if (Dispatching) {
    return false;
  }
  Dispatching = true;
  const size_t Before = Order.size();
  if (!AprioriDone) {
    AprioriDone = true;
    for (const EFI_GUID &Name : Apriori) {
      std::optional<size_t> Index = Find(Name);
      // A name that no driver has is skipped, and so is a driver already started through a
      // duplicate name or as a neighbour. An Unrequested driver passes this test and starts
      // without Schedule().
      if (Index && Drivers[*Index].State != DriverState::Started) {
        StartWithNeighbours(*Index);
      }
    }
  }
  // Each pass evaluates every waiting expression against the protocols
  // installed when it begins, then starts what held, in volume order.
  for (;;) {
    std::vector<size_t> Scheduled;
    for (size_t Index = 0; Index < Drivers.size(); Index++) {
      Entry &Driver = Drivers[Index];
      if (Driver.State == DriverState::Dependent &&
          KindOf(Driver.File) == fwfile::DepexKind::Boolean && Holds(Driver)) {
        Driver.State = DriverState::Scheduled;
        Scheduled.push_back(Index);
      }
    }
    // The loop ends because a further pass needs at least one driver to leave Dependent, and a
    // started driver does not return to it.
    if (Scheduled.empty()) {
      break;
    }
    for (size_t Index : Scheduled) {
      if (Drivers[Index].State == DriverState::Scheduled) {
        StartWithNeighbours(Index);
      }
    }
  }
  Dispatching = false;
  return Order.size() != Before;
}

bool Dispatcher::Schedule(const EFI_GUID &Name) {
  for (Entry &Driver : Drivers) {
    // Where several files share a name, one call releases the first that is still Unrequested.
    if (Driver.State == DriverState::Unrequested && GuidEqual(Driver.File.Name, Name)) {
      Driver.State = DriverState::Dependent;
      return true;
    }
  }
  return false;
}

DriverWait Dispatcher::Why(size_t Index) const {
  const Entry &Driver = Drivers[Index];
  DriverWait Wait;
  if (Driver.State == DriverState::Unrequested) {
    Wait.Reason = WaitReason::Unrequested;
    return Wait;
  }
  if (!Driver.File.Depex) {
    Wait.Reason = WaitReason::NoExpression;
    Wait.Missing = AbsentArchProtocols(IsInstalled);
    return Wait;
  }
  if (KindOf(Driver.File) != fwfile::DepexKind::Boolean) {
    Wait.Neighbour = Neighbour(Driver.File);
    Wait.Reason = Find(Wait.Neighbour) ? WaitReason::NeighbourWaiting : WaitReason::NeighbourAbsent;
    return Wait;
  }
  Wait.Reason = WaitReason::ExpressionFalse;
  Wait.Missing = fwfile::EvaluateDepex(*Driver.File.Depex, IsInstalled).Missing;
  return Wait;
}

}  // namespace sim
