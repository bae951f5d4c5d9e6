#include "host/hardware/page_trap.h"

#include <signal.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>

namespace sim {

namespace {

// More ranges trapped at once than any boot or test needs; a fixed table
// keeps the handler free of allocation and locks.
constexpr size_t kSlots = 8;

// Start is written last on a claim and first on a release, so the handler
// never sees a live range with a stale owner.
struct ClaimSlot {
  std::atomic<uintptr_t> Start{0};  // zero: free
  std::atomic<size_t> Length{0};
  std::atomic<PageTrap::FaultHandler> Handler{nullptr};
  std::atomic<void *> Owner{nullptr};
};

ClaimSlot gSlots[kSlots];
// The catch-all claim, after the range claims; its Start and Length are
// unused, Handler is written last and cleared first.
constexpr size_t kRestSlot = kSlots;
ClaimSlot gRest;
size_t gClaims = 0;
struct sigaction gPrevious {};

bool Covers(const ClaimSlot &Slot, uintptr_t Address) {
  const uintptr_t Start = Slot.Start.load(std::memory_order_acquire);
  return Start != 0 && Address >= Start && Address - Start < Slot.Length.load();
}

// With the default disposition back in place, the faulting instruction
// faults again on return and the process ends with SIGSEGV, as it would
// have without any claim.
void ForwardFault(int Signal, siginfo_t *Info, void *Context) {
  if ((gPrevious.sa_flags & SA_SIGINFO) != 0 && gPrevious.sa_sigaction != nullptr) {
    gPrevious.sa_sigaction(Signal, Info, Context);
    return;
  }
  if ((gPrevious.sa_flags & SA_SIGINFO) == 0 && gPrevious.sa_handler != SIG_DFL &&
      gPrevious.sa_handler != SIG_IGN) {
    gPrevious.sa_handler(Signal);
    return;
  }
  struct sigaction Default {};
  Default.sa_handler = SIG_DFL;
  sigemptyset(&Default.sa_mask);
  sigaction(SIGSEGV, &Default, nullptr);
}

void OnFault(int Signal, siginfo_t *Info, void *Context) {
  const auto Address = reinterpret_cast<uintptr_t>(Info->si_addr);
  for (ClaimSlot &Slot : gSlots) {
    if (!Covers(Slot, Address)) {
      continue;
    }
    PageTrap::FaultHandler Handler = Slot.Handler.load();
    if (Handler(Slot.Owner.load(), Address, *static_cast<ucontext_t *>(Context)) ==
        PageTrap::Outcome::Resume) {
      return;
    }
    break;
  }
  if (PageTrap::FaultHandler Rest = gRest.Handler.load(std::memory_order_acquire)) {
    if (Rest(gRest.Owner.load(), Address, *static_cast<ucontext_t *>(Context)) ==
        PageTrap::Outcome::Resume) {
      return;
    }
  }
  ForwardFault(Signal, Info, Context);
}

bool Overlaps(uintptr_t Start, size_t Length) {
  for (const ClaimSlot &Slot : gSlots) {
    const uintptr_t Other = Slot.Start.load();
    if (Other != 0 && Start < Other + Slot.Length.load() && Other < Start + Length) {
      return true;
    }
  }
  return false;
}

pi::Expected<pi::Done> InstallHandler() {
  struct sigaction Handler {};
  Handler.sa_sigaction = OnFault;
  Handler.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&Handler.sa_mask);
  if (sigaction(SIGSEGV, &Handler, &gPrevious) != 0) {
    return pi::Error{.Message =
                         std::string("cannot install the page-trap handler: ") + strerror(errno)};
  }
  return pi::Done{};
}

}  // namespace

pi::Expected<std::unique_ptr<PageTrap>> PageTrap::Claim(uintptr_t Start, size_t Length,
                                                        FaultHandler Handler, void *Owner) {
  if (Start == 0 || Length == 0 || Start + Length < Start) {
    return pi::Error{.Message = "cannot trap an empty or wrapping range"};
  }
  if (Overlaps(Start, Length)) {
    return pi::Error{.Message = "the range is already trapped"};
  }
  size_t Free = 0;
  while (Free < kSlots && gSlots[Free].Start.load() != 0) {
    Free++;
  }
  if (Free == kSlots) {
    return pi::Error{.Message = "every page-trap slot is taken"};
  }
  if (gClaims == 0) {
    if (pi::Expected<pi::Done> Installed = InstallHandler(); !Installed) {
      return Installed.Error();
    }
  }
  gClaims++;
  ClaimSlot &Slot = gSlots[Free];
  Slot.Length.store(Length);
  Slot.Handler.store(Handler);
  Slot.Owner.store(Owner);
  Slot.Start.store(Start, std::memory_order_release);
  return std::unique_ptr<PageTrap>(new PageTrap(Free));
}

pi::Expected<std::unique_ptr<PageTrap>> PageTrap::ClaimRest(FaultHandler Handler, void *Owner) {
  if (gRest.Handler.load() != nullptr) {
    return pi::Error{.Message = "every other fault is claimed already"};
  }
  if (gClaims == 0) {
    if (pi::Expected<pi::Done> Installed = InstallHandler(); !Installed) {
      return Installed.Error();
    }
  }
  gClaims++;
  gRest.Owner.store(Owner);
  gRest.Handler.store(Handler, std::memory_order_release);
  return std::unique_ptr<PageTrap>(new PageTrap(kRestSlot));
}

bool PageTrap::IsClaimed(uintptr_t Address) {
  for (const ClaimSlot &Slot : gSlots) {
    if (Covers(Slot, Address)) {
      return true;
    }
  }
  return false;
}

PageTrap::~PageTrap() {
  if (Slot == kRestSlot) {
    gRest.Handler.store(nullptr, std::memory_order_release);
  } else {
    gSlots[Slot].Start.store(0, std::memory_order_release);
  }
  if (--gClaims == 0) {
    sigaction(SIGSEGV, &gPrevious, nullptr);
  }
}

}  // namespace sim
