#include "host/hardware/page_trap.h"

#include <signal.h>
#include <sys/mman.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <new>
#include <optional>
#include <string>

namespace sim {

namespace {

// Start is written last on a claim and first on a release, so the handler
// never sees a live range with a stale owner.
struct ClaimSlot {
  std::atomic<uintptr_t> Start{0};  // zero: free
  std::atomic<size_t> Length{0};
  std::atomic<PageTrap::FaultHandler> Handler{nullptr};
  std::atomic<void *> Owner{nullptr};
};

// The range claims, in blocks of slots: the first is static, and a claim
// that finds every slot taken links a new block at the end. Blocks are
// never unlinked or freed, so the handler walks the chain without
// allocation or locks while claims come and go.
constexpr size_t kBlockSlots = 8;
struct SlotBlock {
  ClaimSlot Slots[kBlockSlots];
  std::atomic<SlotBlock *> Next{nullptr};
};
SlotBlock gFirstBlock;

// Calls Visit with each slot and its number until it returns true; the
// number of that slot, or the count of slots when none did.
template <typename Visitor>
size_t FindSlot(Visitor &&Visit) {
  size_t Number = 0;
  for (SlotBlock *Block = &gFirstBlock; Block != nullptr;
       Block = Block->Next.load(std::memory_order_acquire)) {
    for (ClaimSlot &Slot : Block->Slots) {
      if (Visit(Slot)) {
        return Number;
      }
      Number++;
    }
  }
  return Number;
}

ClaimSlot &SlotNumber(size_t Number) {
  SlotBlock *Block = &gFirstBlock;
  for (size_t Skipped = Number / kBlockSlots; Skipped > 0; Skipped--) {
    Block = Block->Next.load(std::memory_order_acquire);
  }
  return Block->Slots[Number % kBlockSlots];
}

// A free slot's number, after a new block when every slot is taken; none
// when that block cannot be allocated. Claims run outside the handler, so
// this may allocate.
std::optional<size_t> FreeSlot() {
  const size_t Free = FindSlot([](const ClaimSlot &Slot) { return Slot.Start.load() == 0; });
  SlotBlock *Last = &gFirstBlock;
  size_t Slots = kBlockSlots;
  while (SlotBlock *Next = Last->Next.load(std::memory_order_acquire)) {
    Last = Next;
    Slots += kBlockSlots;
  }
  if (Free == Slots) {
    auto *Added = new (std::nothrow) SlotBlock;  // lives as long as the chain
    if (Added == nullptr) {
      return std::nullopt;
    }
    Last->Next.store(Added, std::memory_order_release);
  }
  return Free;
}

// The catch-all claim, after the range claims; its Start and Length are
// unused, Handler is written last and cleared first.
constexpr size_t kRestSlot = SIZE_MAX;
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
  bool Resumed = false;
  FindSlot([&](ClaimSlot &Slot) {
    if (!Covers(Slot, Address)) {
      return false;
    }
    PageTrap::FaultHandler Handler = Slot.Handler.load();
    Resumed = Handler(Slot.Owner.load(), Address, *static_cast<ucontext_t *>(Context)) ==
              PageTrap::Outcome::Resume;
    return true;
  });
  if (Resumed) {
    return;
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
  bool Found = false;
  FindSlot([&](const ClaimSlot &Slot) {
    const uintptr_t Other = Slot.Start.load();
    Found = Other != 0 && Start < Other + Slot.Length.load() && Other < Start + Length;
    return Found;
  });
  return Found;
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
  const std::optional<size_t> Free = FreeSlot();
  if (!Free) {
    return pi::Error{.Message = "no memory for another page-trap slot"};
  }
  if (gClaims == 0) {
    if (pi::Expected<pi::Done> Installed = InstallHandler(); !Installed) {
      return Installed.Error();
    }
  }
  gClaims++;
  ClaimSlot &Slot = SlotNumber(*Free);
  Slot.Length.store(Length);
  Slot.Handler.store(Handler);
  Slot.Owner.store(Owner);
  Slot.Start.store(Start, std::memory_order_release);
  return std::unique_ptr<PageTrap>(new PageTrap(*Free));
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
  bool Found = false;
  FindSlot([&](const ClaimSlot &Claimed) {
    Found = Covers(Claimed, Address);
    return Found;
  });
  return Found;
}

PageTrap::~PageTrap() {
  if (Slot == kRestSlot) {
    gRest.Handler.store(nullptr, std::memory_order_release);
  } else {
    SlotNumber(Slot).Start.store(0, std::memory_order_release);
  }
  if (--gClaims == 0) {
    sigaction(SIGSEGV, &gPrevious, nullptr);
    TakeBackAlternateStack();
  }
}

}  // namespace sim
