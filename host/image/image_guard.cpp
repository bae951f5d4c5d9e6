#include "host/image/image_guard.h"

#include <sanitizer/asan_interface.h>
#include <setjmp.h>
#include <signal.h>
#include <sys/mman.h>
#include <time.h>
#include <ucontext.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>

#include "host/hardware/page_trap.h"
#include "host/image/image_stack.h"

namespace sim {

namespace {

// SIGSEGV reaches the guard through the page-trap registry, which owns it.
constexpr int kFaultSignals[] = {SIGBUS, SIGILL, SIGFPE, SIGTRAP};
constexpr size_t kFaultSignalCount = sizeof(kFaultSignals) / sizeof(kFaultSignals[0]);

// Enough for the handlers here and for a sanitizer's report of a fault
// that is passed on.
constexpr size_t kAlternateStackSize = 256 << 10;

// Once over its time, a call inside host code is looked at again this often,
// this many times, before it is stopped wherever it is.
constexpr long kGraceTickNanoseconds = 10'000'000;
constexpr int kGraceTicks = 100;

// The state the handlers share with the guarded call; one call at a time.
struct Watch {
  sigjmp_buf Return;
  volatile sig_atomic_t Guarding = 0;
  uintptr_t ImageStart = 0;
  uintptr_t ImageEnd = 0;
  timer_t Timer{};
  int GraceTicks = 0;
  ImageStop Stop;
};

Watch gWatch;
std::chrono::microseconds gTimeLimit = ImageGuard::kDefaultTimeLimit;

// Above the ones the C library keeps for itself; nothing else here uses it.
// SIGALRM is not taken, since a fuzzer's own watchdog uses it.
int WatchdogSignal() {
  return SIGRTMIN + 4;
}

[[noreturn]] void CannotGuard(const char *What) {
  std::fprintf(stderr, "image guard: cannot %s: %s\n", What, std::strerror(errno));
  std::abort();
}

uint64_t Register(const ucontext_t &Context, int Index) {
  return static_cast<uint64_t>(Context.uc_mcontext.gregs[Index]);
}

[[noreturn]] void StopCall(ImageStop::Cause Cause, int Signal, uint64_t Instruction,
                           uint64_t Access) {
  gWatch.Stop = ImageStop{Cause, Signal, Instruction, Access};
  siglongjmp(gWatch.Return, 1);
}

// A breakpoint (int3) leaves the instruction pointer after itself; the byte
// before it was just executed, so it can be read.
__attribute__((no_sanitize("address"))) uint64_t FaultingInstruction(int Signal,
                                                                     const siginfo_t &Info,
                                                                     const ucontext_t &Context) {
  const uint64_t Rip = Register(Context, REG_RIP);
  if (Signal == SIGTRAP && Info.si_code == SI_KERNEL && Rip != 0 &&
      *reinterpret_cast<const uint8_t *>(Rip - 1) == 0xCC) {
    return Rip - 1;
  }
  return Rip;
}

struct sigaction gPreviousActions[kFaultSignalCount + 1];

// Outside a guarded call a handler is only still installed while the guard
// is set up or taken down: the fault goes on as it would without it.
void PassOn(int Signal) {
  for (size_t Index = 0; Index < kFaultSignalCount; Index++) {
    if (kFaultSignals[Index] == Signal) {
      sigaction(Signal, &gPreviousActions[Index], nullptr);
    }
  }
}

void OnFaultSignal(int Signal, siginfo_t *Info, void *Raw) {
  const auto &Context = *static_cast<const ucontext_t *>(Raw);
  if (gWatch.Guarding == 0) {
    PassOn(Signal);
    return;
  }
  const uint64_t Access = Signal == SIGBUS ? reinterpret_cast<uint64_t>(Info->si_addr) : 0;
  StopCall(ImageStop::Cause::Fault, Signal, FaultingInstruction(Signal, *Info, Context), Access);
}

PageTrap::Outcome OnUnclaimedFault(void * /*Owner*/, uintptr_t Address, ucontext_t &Context) {
  if (gWatch.Guarding == 0) {
    return PageTrap::Outcome::Forward;
  }
  StopCall(ImageStop::Cause::Fault, SIGSEGV, Register(Context, REG_RIP), Address);
}

void StartTimer(long Seconds, long Nanoseconds) {
  itimerspec Due{};
  Due.it_value.tv_sec = Seconds;
  Due.it_value.tv_nsec = Nanoseconds;
  timer_settime(gWatch.Timer, 0, &Due, nullptr);
}

void OnWatchdog(int /*Signal*/, siginfo_t * /*Info*/, void *Raw) {
  const auto &Context = *static_cast<const ucontext_t *>(Raw);
  if (gWatch.Guarding == 0) {
    return;
  }
  const uint64_t Rip = Register(Context, REG_RIP);
  const bool InImage = Rip >= gWatch.ImageStart && Rip < gWatch.ImageEnd;
  // A move to or from the image stack takes a few instructions; it is
  // never cut in two.
  if (ImageStack::Switching()) {
    StartTimer(0, kGraceTickNanoseconds);
    return;
  }
  if (!InImage && gWatch.GraceTicks < kGraceTicks) {
    gWatch.GraceTicks++;
    StartTimer(0, kGraceTickNanoseconds);
    return;
  }
  StopCall(ImageStop::Cause::Timeout, 0, Rip, 0);
}

// Kept for the life of the process: a guarded call sets it as the thread's
// alternate signal stack, and gives the previous one back afterwards.
uint8_t *AlternateStack() {
  static uint8_t *Stack = [] {
    void *Mapped = mmap(nullptr, kAlternateStackSize, PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (Mapped == MAP_FAILED) {
      CannotGuard("map an alternate signal stack");
    }
    return static_cast<uint8_t *>(Mapped);
  }();
  return Stack;
}

void Install(int Signal, void (*Handler)(int, siginfo_t *, void *), struct sigaction &Previous) {
  struct sigaction Action {};
  Action.sa_sigaction = Handler;
  Action.sa_flags = SA_SIGINFO | SA_ONSTACK;
  // A stop is taken by one handler at a time.
  sigemptyset(&Action.sa_mask);
  for (int Fault : kFaultSignals) {
    sigaddset(&Action.sa_mask, Fault);
  }
  sigaddset(&Action.sa_mask, WatchdogSignal());
  if (sigaction(Signal, &Action, &Previous) != 0) {
    CannotGuard("install a fault handler");
  }
}

// Everything a guarded call runs under, set up before it and taken down
// after it, in reverse order.
class Armed {
 public:
  Armed() {
    stack_t Ours{};
    Ours.ss_sp = AlternateStack();
    Ours.ss_size = kAlternateStackSize;
    if (sigaltstack(&Ours, &PreviousStack) != 0) {
      CannotGuard("set the alternate signal stack");
    }
    for (size_t Index = 0; Index < kFaultSignalCount; Index++) {
      Install(kFaultSignals[Index], OnFaultSignal, gPreviousActions[Index]);
    }
    Install(WatchdogSignal(), OnWatchdog, gPreviousActions[kFaultSignalCount]);
    pi::Expected<std::unique_ptr<PageTrap>> Claimed =
        PageTrap::ClaimRest(OnUnclaimedFault, nullptr);
    if (!Claimed) {
      std::fprintf(stderr, "image guard: %s\n", Claimed.Error().Message.c_str());
      std::abort();
    }
    Unclaimed = std::move(Claimed).Take();
    sigevent Event{};
    Event.sigev_notify = SIGEV_THREAD_ID;
    Event.sigev_signo = WatchdogSignal();
    Event._sigev_un._tid = gettid();
    if (timer_create(CLOCK_THREAD_CPUTIME_ID, &Event, &gWatch.Timer) != 0) {
      CannotGuard("create the watchdog timer");
    }
  }

  Armed(const Armed &) = delete;
  Armed &operator=(const Armed &) = delete;

  ~Armed() {
    timer_delete(gWatch.Timer);
    Unclaimed.reset();
    sigaction(WatchdogSignal(), &gPreviousActions[kFaultSignalCount], nullptr);
    for (size_t Index = 0; Index < kFaultSignalCount; Index++) {
      sigaction(kFaultSignals[Index], &gPreviousActions[Index], nullptr);
    }
    sigaltstack(&PreviousStack, nullptr);
  }

 private:
  stack_t PreviousStack{};
  std::unique_ptr<PageTrap> Unclaimed;
};

// Runs the guarded call, on the image stack.
void CallGuarded(void *Call) {
  (*static_cast<const std::function<void()> *>(Call))();
}

}  // namespace

void ImageGuard::SetTimeLimit(std::chrono::microseconds Limit) {
  gTimeLimit = Limit;
}

std::chrono::microseconds ImageGuard::TimeLimit() {
  return gTimeLimit;
}

std::optional<ImageStop> ImageGuard::Run(uintptr_t ImageStart, size_t ImageLength,
                                         const std::function<void()> &Call) {
  if (gWatch.Guarding != 0) {
    Call();
    return std::nullopt;
  }
  gWatch.ImageStart = ImageStart;
  gWatch.ImageEnd = ImageStart + ImageLength;
  gWatch.GraceTicks = 0;
  Armed Watched;
  volatile uint8_t Frame = 0;
  if (sigsetjmp(gWatch.Return, 1) == 0) {
    const long long Micros = gTimeLimit.count() > 0 ? gTimeLimit.count() : 1;
    gWatch.Guarding = 1;
    StartTimer(static_cast<long>(Micros / 1'000'000), static_cast<long>(Micros % 1'000'000) * 1000);
    ImageStack::Run(CallGuarded, const_cast<std::function<void()> *>(&Call));
    gWatch.Guarding = 0;
    return std::nullopt;
  }
  gWatch.Guarding = 0;
  ImageStack::Abandoned(reinterpret_cast<uintptr_t>(&Frame));
  return gWatch.Stop;
}

}  // namespace sim
