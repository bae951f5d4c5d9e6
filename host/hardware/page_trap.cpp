#include "host/hardware/page_trap.h"

#include <signal.h>
#include <sys/mman.h>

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

// Enough for the owners' handlers and for a sanitizer's report of a fault
// that is passed on.
constexpr size_t kAlternateStackSize = 256 << 10;
// The registry set its own alternate stack on the thread that made the
// first claim.
bool gGaveStack = false;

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

// Mapped once and kept for the life of the process, so a thread still
// holding it after the last claim never runs on unmapped memory.
void *OwnAlternateStack() {
  static void *const Stack = mmap(nullptr, kAlternateStackSize, PROT_READ | PROT_WRITE,
                                  MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  return Stack;
}

// A handler flagged SA_ONSTACK on a thread without an alternate stack runs
// on the faulting stack, where valgrind does not grow the main thread's
// stack for the handler's frame and ends the process instead. So the thread
// that claims without an alternate stack gets the registry's until the last
// claim ends.
pi::Expected<pi::Done> GiveAlternateStack() {
  stack_t Current{};
  if (sigaltstack(nullptr, &Current) != 0) {
    return pi::Error{.Message =
                         std::string("cannot read the alternate signal stack: ") + strerror(errno)};
  }
  if ((Current.ss_flags & SS_DISABLE) == 0) {
    return pi::Done{};
  }
  stack_t Ours{};
  Ours.ss_sp = OwnAlternateStack();
  Ours.ss_size = kAlternateStackSize;
  if (Ours.ss_sp == MAP_FAILED || sigaltstack(&Ours, nullptr) != 0) {
    return pi::Error{.Message =
                         std::string("cannot set an alternate signal stack: ") + strerror(errno)};
  }
  gGaveStack = true;
  return pi::Done{};
}

// Only when the registry's stack is still the thread's, and not in use.
void TakeBackAlternateStack() {
  if (!gGaveStack) {
    return;
  }
  gGaveStack = false;
  stack_t Current{};
  if (sigaltstack(nullptr, &Current) != 0 || Current.ss_sp != OwnAlternateStack() ||
      (Current.ss_flags & (SS_DISABLE | SS_ONSTACK)) != 0) {
    return;
  }
  stack_t Off{};
  Off.ss_flags = SS_DISABLE;
  sigaltstack(&Off, nullptr);
}

pi::Expected<pi::Done> InstallHandler() {
  if (pi::Expected<pi::Done> Given = GiveAlternateStack(); !Given) {
    return Given.Error();
  }
  struct sigaction Handler {};
  Handler.sa_sigaction = OnFault;
  Handler.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&Handler.sa_mask);
  if (sigaction(SIGSEGV, &Handler, &gPrevious) != 0) {
    const int Cause = errno;
    TakeBackAlternateStack();
    return pi::Error{.Message =
                         std::string("cannot install the page-trap handler: ") + strerror(Cause)};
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
    TakeBackAlternateStack();
  }
}

}  // namespace sim
