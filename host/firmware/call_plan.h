// The plan of the driver's calls through the tables: how many of each
// service it made, the latest of them in order, which of them are to fail
// or to return without their work, and who is told of each call.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "host/firmware/service.h"
#include "uefi/base_types.h"
#include "uefi/status.h"

namespace sim {

class CallPlan {
 public:
  // Calls the log keeps: the latest ones. A boot makes about a hundred, so
  // the log of any one boot is whole; a long-lived firmware (a fuzz
  // target's) keeps only the latest, while the counts stay exact.
  static constexpr size_t kLogCapacity = 4096;

  // Told of each call once it is counted, before it fails or is served.
  using Observer = std::function<void(Service Called)>;

  // The Nth call (from 1) of Called fails with Status; with FailCallsFrom,
  // that one and every later one. A service that cannot fail is refused
  // (std::invalid_argument).
  void FailCall(Service Called, uint64_t N, EFI_STATUS Status);
  void FailCallsFrom(Service Called, uint64_t N, EFI_STATUS Status);
  // The Nth call (from 1) of Called returns Returned (a success or a
  // warning) without reaching its handler: its outputs stay as the caller
  // left them. Only a service with a status to return can be skipped
  // (std::invalid_argument).
  void SkipCall(Service Called, uint64_t N, EFI_STATUS Returned = EFI_SUCCESS);
  // Drops every fault and skip planned for Called.
  void ClearFaults(Service Called);
  // Calls of Called failed or skipped so far.
  uint64_t FaultsInjected(Service Called) const { return Injected[ServiceIndex(Called)]; }

  // An empty observer removes the one set before.
  void SetObserver(Observer Watcher);

  uint64_t Calls(Service Called) const { return Counts[ServiceIndex(Called)]; }
  uint64_t TotalCalls() const { return Total; }
  // The latest calls, at most kLogCapacity, oldest first.
  std::vector<Service> Log() const;

  // What becomes of one call: it fails with Fault, returns Skip without its
  // handler, or (neither) is served.
  struct Verdict {
    std::optional<EFI_STATUS> Fault;
    std::optional<EFI_STATUS> Skip;
  };

  // Counts a call and gives its verdict. Inline and short: every call
  // through the tables comes here.
  Verdict Enter(Service Called) {
    const uint64_t N = ++Counts[ServiceIndex(Called)];
    Latest[Total++ % kLogCapacity] = Called;
    if (!Attended) {
      return {};
    }
    return Attend(Called, N);
  }

  // Whether SkipCall accepts Called.
  static constexpr bool CanSkip(Service Called) {
    return FailureOf(Called) == FailedCall::Status || FailureOf(Called) == FailedCall::Served;
  }

 private:
  struct Persistent {
    uint64_t From;
    EFI_STATUS Status;
  };

  // Tells the observer, then looks for a fault or a skip.
  Verdict Attend(Service Called, uint64_t N);
  void Update();

  std::array<uint64_t, kServiceCount> Counts{};
  uint64_t Total = 0;
  std::array<Service, kLogCapacity> Latest{};  // a ring: call K is at K % kLogCapacity
  std::map<std::pair<Service, uint64_t>, EFI_STATUS> Once;
  std::map<Service, Persistent> FromThenOn;
  std::map<std::pair<Service, uint64_t>, EFI_STATUS> Skips;
  std::array<uint64_t, kServiceCount> Injected{};
  Observer Watch;
  bool Attended = false;  // an observer or a fault is set
};

}  // namespace sim
