// Pages of this process that fault on purpose: the MMIO window of a loaded
// image, a consumer's watched protocol page. One SIGSEGV handler serves them
// all and hands each fault to the owner of the range it hit. A fault on no
// claimed range, or one its owner declines, goes where it would have gone
// without any claim: to the handler installed before, or to the default
// action, unless a catch-all claim takes it first. Claims are given back in
// any order; the handler is installed with the first claim and the
// disposition found then is restored with the last. The handler runs on the
// thread's alternate signal stack, so a fault of a thread whose stack is
// exhausted or lost can still be handled; a thread that makes the first
// claim without one is given the registry's own until the last claim ends.
#pragma once

#include <ucontext.h>

#include <cstddef>
#include <cstdint>
#include <memory>

#include "host/pi/expected.h"

namespace sim {

class PageTrap {
 public:
  // What the owner made of a fault on its range.
  enum class Outcome {
    Resume,   // handled: the faulting thread continues at Context's RIP
    Forward,  // not handled: the fault goes on as if the range were unclaimed
  };

  // Runs inside the signal handler on the faulting thread, so it may use
  // async-signal-safe calls only. Context is the interrupted thread's state,
  // for the owner to change.
  using FaultHandler = Outcome (*)(void *Owner, uintptr_t Address, ucontext_t &Context);

  // Routes faults on [Start, Start + Length) to Handler with Owner. An error
  // (at offset 0: a claim reads no input) when the range is empty or
  // overlaps a claimed one, or when the handler cannot be installed. Any
  // number of ranges may be claimed at once: claiming runs outside the
  // handler, so it may allocate.
  static pi::Expected<std::unique_ptr<PageTrap>> Claim(uintptr_t Start, size_t Length,
                                                       FaultHandler Handler, void *Owner);

  // Routes to Handler with Owner every fault that no range claim resumes:
  // one on no claimed range, or one its owner declines. Forward from Handler
  // sends the fault where it would have gone without this claim. An error
  // (at offset 0) when a catch-all claim is live already or the handler
  // cannot be installed.
  static pi::Expected<std::unique_ptr<PageTrap>> ClaimRest(FaultHandler Handler, void *Owner);

  // Whether a live claim covers Address.
  static bool IsClaimed(uintptr_t Address);

  PageTrap(const PageTrap &) = delete;
  PageTrap &operator=(const PageTrap &) = delete;
  // Gives the range back; faults on it take the unclaimed path from now on.
  ~PageTrap();

 private:
  explicit PageTrap(size_t Taken) : Slot(Taken) {}

  size_t Slot;
};

}  // namespace sim
