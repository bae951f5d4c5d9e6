#include "host/hardware/page_trap.h"

#include <signal.h>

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
  }
}

}  // namespace sim
