// The DXE dispatcher (PI volume 2, "DXE Dispatcher"): starts each driver of
// a firmware volume once its dependency expression holds, in volume order,
// pass after pass while a pass starts anything, since a started driver may
// install what another one waits for.
//
// - The drivers that the volume's a priori file lists start first, in its
//   order, without their expressions being evaluated.
// - A driver whose expression begins with SOR waits for Schedule().
// - A BEFORE or AFTER driver starts immediately before or after the file it
//   names, whenever that one starts.
// - A driver without an expression depends on every architectural protocol.
// - Dispatch() re-entered (from a driver's entry point) does nothing.
//
// The dispatcher knows nothing of images: a callback starts each driver.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

#include "host/firmware_file/depex_evaluator.h"
#include "host/firmware_file/depex_program.h"
#include "uefi/guid.h"

namespace sim {

struct DispatchedDriver {
  EFI_GUID Name{};                            // the file's name
  std::optional<fwfile::DepexProgram> Depex;  // none without a DXE_DEPEX section
};

enum class DriverState {
  Dependent,    // waits for its expression (or its neighbour file)
  Unrequested,  // SOR: waits for Schedule()
  Scheduled,    // its expression held in this pass; starts before the pass ends
  Started,
};

// Why a driver has not started, with the protocols installed now.
enum class WaitReason {
  ExpressionFalse,   // Missing: the protocols the expression names that are absent
  NoExpression,      // Missing: the architectural protocols that are absent
  Unrequested,       // SOR, and Schedule() was not called
  NeighbourWaiting,  // BEFORE or AFTER Neighbour, which has not started
  NeighbourAbsent,   // BEFORE or AFTER Neighbour, which no driver here is
};

struct DriverWait {
  WaitReason Reason = WaitReason::ExpressionFalse;
  std::vector<EFI_GUID> Missing;
  EFI_GUID Neighbour{};
};

class Dispatcher {
 public:
  using StartDriver = std::function<void(size_t Index)>;

  Dispatcher(std::vector<DispatchedDriver> Drivers, std::vector<EFI_GUID> Apriori,
             fwfile::ProtocolPresence IsInstalled, StartDriver Start);

  // One call of Dispatch(): the a priori drivers on the first call, then
  // passes until a pass starts nothing. Whether any driver started (PI
  // answers EFI_NOT_FOUND when none did).
  bool Dispatch();

  // An Unrequested driver of that name becomes Dependent; false when there
  // is none. The next Dispatch() evaluates its expression.
  bool Schedule(const EFI_GUID &Name);

  size_t Size() const { return Drivers.size(); }
  const DispatchedDriver &Driver(size_t Index) const { return Drivers[Index].File; }
  DriverState State(size_t Index) const { return Drivers[Index].State; }
  // Indexes of the started drivers, in the order they started.
  const std::vector<size_t> &StartOrder() const { return Order; }
  // For a driver that has not started.
  DriverWait Why(size_t Index) const;

 private:
  struct Entry {
    DispatchedDriver File;
    DriverState State;
  };

  bool Holds(const Entry &Driver) const;
  std::optional<size_t> Find(const EFI_GUID &Name) const;
  // Starts the driver with its BEFORE drivers ahead of it and its AFTER
  // drivers behind it.
  void StartWithNeighbours(size_t Index);
  void StartNeighbours(const EFI_GUID &Name, fwfile::DepexKind Kind);

  std::vector<Entry> Drivers;
  std::vector<EFI_GUID> Apriori;
  fwfile::ProtocolPresence IsInstalled;
  StartDriver Start;
  std::vector<size_t> Order;
  bool AprioriDone = false;
  bool Dispatching = false;
};

}  // namespace sim
