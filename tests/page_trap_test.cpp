// The page-trap registry: each fault reaches the owner of the page it hit,
// claims come back in any order, and a fault nobody takes goes to the
// handler that was installed before the first claim.
#include "host/hardware/page_trap.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "host/hardware/mmio_trap.h"
#include "host/scenario/device_list_consumer.h"

namespace {

using sim::PageTrap;

constexpr size_t kPage = 0x1000;

uintptr_t PageOf(uintptr_t Address) {
  return Address & ~static_cast<uintptr_t>(kPage - 1);
}

void MakeWritable(uintptr_t Address) {
  mprotect(reinterpret_cast<void *>(PageOf(Address)), kPage, PROT_READ | PROT_WRITE);
}

// An owner that records where its faults hit and lets the access through,
// or declines every fault.
struct Recorder {
  PageTrap::Outcome Answer = PageTrap::Outcome::Resume;
  std::vector<uintptr_t> Faults;
};

PageTrap::Outcome Record(void *Owner, uintptr_t Address, ucontext_t & /*Context*/) {
  auto &Self = *static_cast<Recorder *>(Owner);
  Self.Faults.push_back(Address);
  if (Self.Answer == PageTrap::Outcome::Resume) {
    MakeWritable(Address);
  }
  return Self.Answer;
}

// The handler that was there before any claim: records and lets the access
// through, so a forwarded fault is seen without ending the test.
std::vector<uintptr_t> gPreviousFaults;

void PreviousHandler(int, siginfo_t *Info, void *) {
  const auto Address = reinterpret_cast<uintptr_t>(Info->si_addr);
  gPreviousFaults.push_back(Address);
  MakeWritable(Address);
}

// Inaccessible pages of the test's own, and the previous handler in place.
class PageTrapTest : public ::testing::Test {
 protected:
  void SetUp() override {
    struct sigaction Marker {};
    Marker.sa_sigaction = PreviousHandler;
    Marker.sa_flags = SA_SIGINFO;
    sigemptyset(&Marker.sa_mask);
    ASSERT_EQ(sigaction(SIGSEGV, &Marker, &Saved), 0);
    gPreviousFaults.clear();
    void *Mapped = mmap(nullptr, 3 * kPage, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(Mapped, MAP_FAILED);
    Pages = static_cast<uint8_t *>(Mapped);
  }

  void TearDown() override {
    munmap(Pages, 3 * kPage);
    sigaction(SIGSEGV, &Saved, nullptr);
  }

  uintptr_t Page(unsigned Index) const {
    return reinterpret_cast<uintptr_t>(Pages) + Index * kPage;
  }

  static void Touch(uintptr_t Address) { *reinterpret_cast<volatile uint8_t *>(Address) = 0x5A; }

  std::unique_ptr<PageTrap> Claim(unsigned Index, Recorder &Owner) {
    auto Trap = PageTrap::Claim(Page(Index), kPage, Record, &Owner);
    EXPECT_TRUE(Trap.Ok()) << Trap.Error().Message;
    return Trap.Ok() ? std::move(Trap).Take() : nullptr;
  }

  static bool PreviousHandlerInstalled() {
    struct sigaction Now {};
    sigaction(SIGSEGV, nullptr, &Now);
    return (Now.sa_flags & SA_SIGINFO) != 0 && Now.sa_sigaction == &PreviousHandler;
  }

  struct sigaction Saved {};
  uint8_t *Pages = nullptr;
};

TEST_F(PageTrapTest, EachFaultReachesTheOwnerOfItsPage) {
  Recorder First;
  Recorder Second;
  auto FirstTrap = Claim(0, First);
  auto SecondTrap = Claim(2, Second);
  EXPECT_FALSE(PreviousHandlerInstalled());

  Touch(Page(2) + 0x10);
  Touch(Page(0) + 0x20);
  Touch(Page(1) + 0x30);  // between the claims

  EXPECT_EQ(First.Faults, std::vector<uintptr_t>{Page(0) + 0x20});
  EXPECT_EQ(Second.Faults, std::vector<uintptr_t>{Page(2) + 0x10});
  EXPECT_EQ(gPreviousFaults, std::vector<uintptr_t>{Page(1) + 0x30});
}

TEST_F(PageTrapTest, ClaimsComeBackInAnyOrder) {
  for (bool FirstGoesFirst : {true, false}) {
    SCOPED_TRACE(FirstGoesFirst ? "first claim given back first" : "second claim given back first");
    mprotect(Pages, 3 * kPage, PROT_NONE);
    gPreviousFaults.clear();
    Recorder First;
    Recorder Second;
    auto FirstTrap = Claim(0, First);
    auto SecondTrap = Claim(1, Second);

    std::unique_ptr<PageTrap> &Released = FirstGoesFirst ? FirstTrap : SecondTrap;
    std::unique_ptr<PageTrap> &Kept = FirstGoesFirst ? SecondTrap : FirstTrap;
    const uintptr_t ReleasedPage = FirstGoesFirst ? Page(0) : Page(1);
    const uintptr_t KeptPage = FirstGoesFirst ? Page(1) : Page(0);
    Recorder &KeptOwner = FirstGoesFirst ? Second : First;
    Recorder &ReleasedOwner = FirstGoesFirst ? First : Second;

    Released.reset();
    EXPECT_TRUE(PageTrap::IsClaimed(KeptPage));
    EXPECT_FALSE(PageTrap::IsClaimed(ReleasedPage));
    Touch(KeptPage + 4);
    Touch(ReleasedPage + 8);
    EXPECT_EQ(KeptOwner.Faults, std::vector<uintptr_t>{KeptPage + 4});
    EXPECT_EQ(gPreviousFaults, std::vector<uintptr_t>{ReleasedPage + 8});
    EXPECT_TRUE(ReleasedOwner.Faults.empty());

    Kept.reset();
    EXPECT_TRUE(PreviousHandlerInstalled());
  }
}

// More claims than one block of slots holds: each of 40 pages has its own
// owner, a claim given back frees its slot for the next, and a fault on a
// page given back goes to the previous handler.
TEST_F(PageTrapTest, AnyNumberOfRangesCanBeClaimed) {
  constexpr unsigned kCount = 40;
  void *Mapped = mmap(nullptr, kCount * kPage, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(Mapped, MAP_FAILED);
  const auto First = reinterpret_cast<uintptr_t>(Mapped);
  std::vector<Recorder> Owners(kCount);
  std::vector<std::unique_ptr<PageTrap>> Traps;
  for (unsigned Index = 0; Index < kCount; Index++) {
    auto Trap = PageTrap::Claim(First + Index * kPage, kPage, Record, &Owners[Index]);
    ASSERT_TRUE(Trap.Ok()) << Index << ": " << Trap.Error().Message;
    Traps.push_back(std::move(Trap).Take());
  }
  for (unsigned Index = kCount; Index-- > 0;) {
    Touch(First + Index * kPage + Index);
  }
  for (unsigned Index = 0; Index < kCount; Index++) {
    EXPECT_EQ(Owners[Index].Faults, std::vector<uintptr_t>{First + Index * kPage + Index}) << Index;
  }
  mprotect(Mapped, kCount * kPage, PROT_NONE);
  // Every odd page given back; the first of them claimed again.
  for (unsigned Index = 1; Index < kCount; Index += 2) {
    Traps[Index].reset();
  }
  Recorder Again;
  auto Reclaimed = PageTrap::Claim(First + kPage, kPage, Record, &Again);
  ASSERT_TRUE(Reclaimed.Ok()) << Reclaimed.Error().Message;
  Touch(First + kPage);
  Touch(First + 3 * kPage);
  Touch(First + 4 * kPage);
  EXPECT_EQ(Again.Faults, std::vector<uintptr_t>{First + kPage});
  EXPECT_EQ(gPreviousFaults, std::vector<uintptr_t>{First + 3 * kPage});
  EXPECT_EQ(Owners[4].Faults.size(), 2u);
  EXPECT_EQ(Owners[3].Faults.size(), 1u);
  Reclaimed->reset();
  Traps.clear();
  EXPECT_TRUE(PreviousHandlerInstalled());
  munmap(Mapped, kCount * kPage);
}

TEST_F(PageTrapTest, DeclinedFaultGoesToThePreviousHandler) {
  Recorder Owner;
  Owner.Answer = PageTrap::Outcome::Forward;
  auto Trap = Claim(1, Owner);
  Touch(Page(1) + 0x44);
  EXPECT_EQ(Owner.Faults, std::vector<uintptr_t>{Page(1) + 0x44});
  EXPECT_EQ(gPreviousFaults, std::vector<uintptr_t>{Page(1) + 0x44});
}

TEST_F(PageTrapTest, OverlappingAndEmptyClaimsAreRefused) {
  Recorder Owner;
  auto Trap = Claim(1, Owner);
  struct Case {
    const char *What;
    uintptr_t Start;
    size_t Length;
    const char *Reason;
  };
  const Case Cases[] = {
      {"the same page", Page(1), kPage, "already trapped"},
      {"a range ending inside it", Page(0) + 1, kPage, "already trapped"},
      {"a range starting at its last byte", Page(1) + kPage - 1, kPage, "already trapped"},
      {"a range around it", Page(0), 3 * kPage, "already trapped"},
      {"an empty range", Page(2), 0, "empty"},
      {"a range wrapping the address space", UINTPTR_MAX - 1, 4, "wrapping"},
  };
  for (const Case &Entry : Cases) {
    Recorder Other;
    auto Refused = PageTrap::Claim(Entry.Start, Entry.Length, Record, &Other);
    ASSERT_FALSE(Refused.Ok()) << Entry.What;
    const pi::Error &Error = Refused.Error();
    EXPECT_NE(Error.Message.find(Entry.Reason), std::string::npos)
        << Entry.What << ": " << Error.Message;
    EXPECT_EQ(Error.Offset, 0u) << Entry.What;
  }
  EXPECT_FALSE(PageTrap::IsClaimed(Page(0) + kPage - 1));
  EXPECT_TRUE(PageTrap::IsClaimed(Page(1)));
  EXPECT_TRUE(PageTrap::IsClaimed(Page(1) + kPage - 1));
  EXPECT_FALSE(PageTrap::IsClaimed(Page(2)));

  // The pages next to a claim can be claimed.
  Recorder Left;
  Recorder Right;
  auto LeftTrap = Claim(0, Left);
  auto RightTrap = Claim(2, Right);
  EXPECT_NE(LeftTrap, nullptr);
  EXPECT_NE(RightTrap, nullptr);
  Trap.reset();
  EXPECT_FALSE(PageTrap::IsClaimed(Page(1)));
  EXPECT_NE(Claim(1, Owner), nullptr);
}

// The catch-all claim sees the faults that no range claim resumes, on no
// claimed range or declined by its owner, and nothing else; Forward from it
// reaches the previous handler. One at a time; the previous handler is back
// once it and every range claim are given back.
TEST_F(PageTrapTest, CatchAllClaimTakesWhatNoRangeClaimResumes) {
  Recorder Resumed;
  Recorder Declined;
  Declined.Answer = PageTrap::Outcome::Forward;
  Recorder Rest;
  auto ResumedTrap = Claim(0, Resumed);
  auto DeclinedTrap = Claim(1, Declined);
  auto RestClaim = PageTrap::ClaimRest(Record, &Rest);
  ASSERT_TRUE(RestClaim.Ok()) << RestClaim.Error().Message;
  std::unique_ptr<PageTrap> RestTrap = std::move(RestClaim).Take();
  ASSERT_NE(RestTrap, nullptr);
  Recorder Second;
  auto SecondClaim = PageTrap::ClaimRest(Record, &Second);
  ASSERT_FALSE(SecondClaim.Ok());
  EXPECT_NE(SecondClaim.Error().Message.find("claimed already"), std::string::npos)
      << SecondClaim.Error().Message;
  EXPECT_FALSE(PageTrap::IsClaimed(Page(2))) << "the catch-all claims no range";

  Touch(Page(0) + 1);
  Touch(Page(1) + 2);
  Touch(Page(2) + 3);
  EXPECT_EQ(Resumed.Faults, std::vector<uintptr_t>{Page(0) + 1});
  EXPECT_EQ(Declined.Faults, std::vector<uintptr_t>{Page(1) + 2});
  EXPECT_EQ(Rest.Faults, (std::vector<uintptr_t>{Page(1) + 2, Page(2) + 3}));
  EXPECT_TRUE(gPreviousFaults.empty());

  mprotect(Pages, 3 * kPage, PROT_NONE);
  Rest.Answer = PageTrap::Outcome::Forward;
  Touch(Page(2) + 4);
  EXPECT_EQ(gPreviousFaults, std::vector<uintptr_t>{Page(2) + 4});

  ResumedTrap.reset();
  DeclinedTrap.reset();
  EXPECT_FALSE(PreviousHandlerInstalled()) << "the catch-all keeps the handler";
  RestTrap.reset();
  EXPECT_TRUE(PreviousHandlerInstalled());
  auto Again = PageTrap::ClaimRest(Record, &Second);
  ASSERT_TRUE(Again.Ok()) << Again.Error().Message;
  EXPECT_NE(*Again, nullptr);
}

// The handler runs on the thread's alternate signal stack, so that a fault
// of a thread without a usable stack can still be handled.
TEST_F(PageTrapTest, HandlerTakesTheAlternateStack) {
  Recorder Owner;
  auto Trap = Claim(0, Owner);
  struct sigaction Now {};
  sigaction(SIGSEGV, nullptr, &Now);
  EXPECT_NE(Now.sa_flags & SA_ONSTACK, 0);
}

// Where an owner's handler ran: the address of one of its locals.
uintptr_t gHandlerFrame = 0;

PageTrap::Outcome RecordFrame(void *Owner, uintptr_t Address, ucontext_t &Context) {
  volatile uint8_t Local = 0;
  gHandlerFrame = reinterpret_cast<uintptr_t>(&Local);
  return Record(Owner, Address, Context);
}

bool Within(uintptr_t Address, const stack_t &Stack) {
  const auto Low = reinterpret_cast<uintptr_t>(Stack.ss_sp);
  return Address >= Low && Address < Low + Stack.ss_size;
}

// The handler has an alternate stack to run on whether or not the claiming
// thread had one: a thread without one is lent the registry's while it
// claims (a handler left on the faulting stack is one that valgrind does not
// grow the main stack for), and one with its own keeps it.
TEST_F(PageTrapTest, HandlerRunsOnAnAlternateStackWithOrWithoutTheThreads) {
  stack_t Before{};
  ASSERT_EQ(sigaltstack(nullptr, &Before), 0);
  std::vector<uint8_t> ThreadsOwn(64 << 10);
  for (bool ThreadHasOne : {false, true}) {
    SCOPED_TRACE(ThreadHasOne ? "the thread's own alternate stack" : "no alternate stack");
    mprotect(Pages, 3 * kPage, PROT_NONE);
    stack_t Set{};
    if (ThreadHasOne) {
      Set.ss_sp = ThreadsOwn.data();
      Set.ss_size = ThreadsOwn.size();
    } else {
      Set.ss_flags = SS_DISABLE;
    }
    ASSERT_EQ(sigaltstack(&Set, nullptr), 0);

    Recorder Owner;
    auto Claimed = PageTrap::Claim(Page(0), kPage, RecordFrame, &Owner);
    ASSERT_TRUE(Claimed.Ok()) << Claimed.Error().Message;
    std::unique_ptr<PageTrap> Trap = std::move(Claimed).Take();
    stack_t During{};
    ASSERT_EQ(sigaltstack(nullptr, &During), 0);
    EXPECT_EQ(During.ss_flags & SS_DISABLE, 0);
    if (ThreadHasOne) {
      EXPECT_EQ(During.ss_sp, ThreadsOwn.data());
      EXPECT_EQ(During.ss_size, ThreadsOwn.size());
    } else {
      EXPECT_GE(During.ss_size, static_cast<size_t>(64 << 10));
    }
    gHandlerFrame = 0;
    Touch(Page(0) + 0x18);
    EXPECT_EQ(Owner.Faults, std::vector<uintptr_t>{Page(0) + 0x18});
    EXPECT_TRUE(Within(gHandlerFrame, During)) << "the handler ran off the alternate stack";

    Trap.reset();
    stack_t After{};
    ASSERT_EQ(sigaltstack(nullptr, &After), 0);
    if (ThreadHasOne) {
      EXPECT_EQ(After.ss_sp, ThreadsOwn.data()) << "the thread's own stack is left in place";
      EXPECT_EQ(After.ss_flags & SS_DISABLE, 0);
    } else {
      EXPECT_NE(After.ss_flags & SS_DISABLE, 0) << "the lent stack is taken back";
    }
  }
  sigaltstack(&Before, nullptr);
}

// A plain access to the window; not instrumented, since the window lies in
// AddressSanitizer's shadow gap.
__attribute__((no_sanitize("address"), noinline)) uint32_t WindowRead(uint64_t Address) {
  return *reinterpret_cast<volatile uint32_t *>(Address);
}

// The two owners a boot of the image uses: the MMIO trap and the device
// list watch, each still working after the other has ended.
TEST_F(PageTrapTest, MmioTrapAndDeviceListWatchEndInEitherOrder) {
  for (bool TrapEndsFirst : {true, false}) {
    SCOPED_TRACE(TrapEndsFirst ? "MMIO trap ends first" : "device list watch ends first");
    sim::SimMmioBus Bus;
    auto Armed = sim::MmioTrap::Arm(Bus);
    ASSERT_TRUE(Armed.Ok()) << Armed.Error().Message;
    std::unique_ptr<sim::MmioTrap> Trap = std::move(Armed).Take();
    ASSERT_NE(Trap, nullptr);
    auto Consumer = std::make_unique<sim::DeviceListConsumer>();
    Consumer->Watch();

    if (TrapEndsFirst) {
      Trap.reset();
      Consumer->Interface()->Count = 2;
      EXPECT_EQ(Consumer->FirstWriteOffset(), offsetof(DeviceListProtocol, Count));
      EXPECT_TRUE(Consumer->CountWritten());
      Consumer.reset();
    } else {
      Consumer.reset();
      EXPECT_EQ(WindowRead(sim::SimMmioBus::kIndexRegister), 0u);
      EXPECT_EQ(Bus.Trace().size(), 1u);
      EXPECT_EQ(Trap->TrappedAccesses(), 1u);
      Trap.reset();
    }
    EXPECT_TRUE(PreviousHandlerInstalled());
    EXPECT_TRUE(gPreviousFaults.empty());
  }
}

}  // namespace
