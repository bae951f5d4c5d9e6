/*
 * Keeps the planned faults and skips and decides what becomes of a call that Enter has counted.
 * Call numbers run from the first call counted, not from the moment of planning. Each change to
 * the plan or the observer must end in Update, or Enter may take its short path and pass over the
 * plan.
 */
#include "host/firmware/call_plan.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace sim {

namespace {

void RefuseUnfailable(Service Called) {
  if (!CanFail(Called)) {
    throw std::invalid_argument(std::string(ServiceName(Called)) + " cannot be made to fail");
  }
}

}  // namespace

void CallPlan::FailCall(Service Called, uint64_t N, EFI_STATUS Status) {
  RefuseUnfailable(Called);
  Once[{Called, N}] = Status;
  Update();
}

void CallPlan::FailCallsFrom(Service Called, uint64_t N, EFI_STATUS Status) {
  RefuseUnfailable(Called);
  // One entry per service: a later plan replaces the earlier one.
  FromThenOn[Called] = {N, Status};
  Update();
}

void CallPlan::SkipCall(Service Called, uint64_t N, EFI_STATUS Returned) {
  if (!CanSkip(Called)) {
    throw std::invalid_argument(std::string(ServiceName(Called)) + " has no status to return");
  }
  Skips[{Called, N}] = Returned;
  Update();
}

void CallPlan::ClearFaults(Service Called) {
  auto OfCalled = [&](const auto &Planned) { return Planned.first.first == Called; };
  std::erase_if(Once, OfCalled);
  std::erase_if(Skips, OfCalled);
  FromThenOn.erase(Called);
  Update();
}

void CallPlan::SetObserver(Observer Watcher) {
  Watch = std::move(Watcher);
  Update();
}

void CallPlan::Update() {
  Attended = Watch || !Once.empty() || !FromThenOn.empty() || !Skips.empty();
}

std::vector<Service> CallPlan::Log() const {
  const uint64_t Kept = std::min<uint64_t>(Total, kLogCapacity);
  std::vector<Service> Calls;
  Calls.reserve(Kept);
  // With 5000 calls made, Index runs from 904 to 4999, and slot 904 holds the oldest call kept.
  for (uint64_t Index = Total - Kept; Index < Total; Index++) {
    Calls.push_back(Latest[Index % kLogCapacity]);
  }
  return Calls;
}

CallPlan::Verdict CallPlan::Attend(Service Called, uint64_t N) {
  if (Watch) {
    Watch(Called);
  }
  Verdict Planned;
  // A fault for this very call comes before a lasting one, and either hides a skip planned for the
  // same call.
  if (auto Found = Once.find({Called, N}); Found != Once.end()) {
    Planned.Fault = Found->second;
  } else if (auto From = FromThenOn.find(Called);
             From != FromThenOn.end() && N >= From->second.From) {
    Planned.Fault = From->second.Status;
  } else if (auto Skip = Skips.find({Called, N}); Skip != Skips.end()) {
    Planned.Skip = Skip->second;
  }
  // Tests whether a status is present, not its value, so a skip that returns EFI_SUCCESS counts
  // too.
  if (Planned.Fault || Planned.Skip) {
    Injected[ServiceIndex(Called)]++;
  }
  return Planned;
}

}  // namespace sim
