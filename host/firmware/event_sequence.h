// The one counter of a boot's observable events: the driver's service
// calls, its MMIO accesses, the notifications of its events, the records the
// firmware keeps of them and what the platform sees written. Each record
// takes its number when it is made, so sorting every record by its number
// gives the order in which the boot did them.
#pragma once

#include <cstdint>
#include <functional>
#include <utility>

namespace sim {

class EventSequence {
 public:
  // Looks for what happened unseen since the latest number (a write into a
  // consumer's memory) and numbers it with Next, before the event that
  // asked.
  using Watcher = std::function<void()>;

  // The next number, from 1; the watcher runs first.
  uint64_t Next() {
    if (Watch && !Watching) {
      Watching = true;
      Watch();
      Watching = false;
    }
    return ++Latest;
  }
  // The latest number given; 0 before the first.
  uint64_t Last() const { return Latest; }
  // An empty watcher removes the one set before.
  void SetWatcher(Watcher Looking) { Watch = std::move(Looking); }

 private:
  uint64_t Latest = 0;
  Watcher Watch;
  bool Watching = false;
};

}  // namespace sim
