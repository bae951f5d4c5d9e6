#include "host/hardware/mmio_trap.h"

#include <errno.h>
#include <sys/mman.h>
#include <sys/uio.h>
#include <ucontext.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#if __has_include(<valgrind/memcheck.h>)
#include <valgrind/memcheck.h>
#define QUENLAR_HAVE_VALGRIND 1
#endif

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUENLAR_ADDRESS_SANITIZER 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define QUENLAR_ADDRESS_SANITIZER 1
#endif

// The handler runs on the faulting thread's stack in the middle of image
// code; nothing in it may be instrumented to look at the window page.
#define NO_ADDRESS_CHECKS __attribute__((no_sanitize("address")))

namespace sim {

namespace {

unsigned GregIndex(unsigned Register) {
  static constexpr int kOrder[16] = {REG_RAX, REG_RCX, REG_RDX, REG_RBX, REG_RSP, REG_RBP,
                                     REG_RSI, REG_RDI, REG_R8,  REG_R9,  REG_R10, REG_R11,
                                     REG_R12, REG_R13, REG_R14, REG_R15};
  return static_cast<unsigned>(kOrder[Register]);
}

void Report(const char *Text) {
  ssize_t Ignored = write(STDERR_FILENO, Text, strlen(Text));
  (void)Ignored;
}

// Copies the bytes at Rip that can be read, up to one instruction's worth,
// without touching them from here: the instruction pointer may lie in the
// window itself, or next to an unmapped page, and a fault inside the handler
// would end the process. Each page is its own request, so a read stops at
// the first page that cannot be read. Where the system refuses the call, a
// plain copy is the fallback, for any code but the window's.
NO_ADDRESS_CHECKS size_t CopyCode(uint64_t Rip, uint8_t (&Code)[kMaxInstructionLength]) {
  const uint64_t PageEnd = (Rip | 0xFFF) + 1;
  const size_t First =
      PageEnd - Rip < kMaxInstructionLength ? PageEnd - Rip : kMaxInstructionLength;
  iovec Local{Code, sizeof(Code)};
  iovec Remote[2] = {{reinterpret_cast<void *>(Rip), First},
                     {reinterpret_cast<void *>(PageEnd), kMaxInstructionLength - First}};
  const int Saved = errno;
  const ssize_t Copied =
      process_vm_readv(getpid(), &Local, 1, Remote, First < sizeof(Code) ? 2 : 1, 0);
  const bool Refused = Copied < 0 && (errno == ENOSYS || errno == EPERM);
  errno = Saved;
  if (Refused) {
    if (Rip + kMaxInstructionLength > MmioTrap::kWindowBase &&
        Rip < MmioTrap::kWindowBase + MmioTrap::kWindowSize) {
      return 0;
    }
    memcpy(Code, reinterpret_cast<const void *>(Rip), sizeof(Code));
    return sizeof(Code);
  }
  return Copied > 0 ? static_cast<size_t>(Copied) : 0;
}

void ReportUnsupported(uint64_t Rip, uint64_t Fault, const uint8_t *Code, size_t Length) {
  char Line[160];
  int Used = snprintf(Line, sizeof(Line),
                      "mmio trap: unsupported access to 0x%llx by the instruction at 0x%llx:",
                      static_cast<unsigned long long>(Fault), static_cast<unsigned long long>(Rip));
  for (unsigned Index = 0; Index < 8 && Index < Length && Used > 0 && Used < 150; Index++) {
    Used += snprintf(Line + Used, sizeof(Line) - static_cast<size_t>(Used), " %02X", Code[Index]);
  }
  if (Length == 0 && Used > 0 && Used < 150) {
    snprintf(Line + Used, sizeof(Line) - static_cast<size_t>(Used), " (not readable)");
  }
  Report(Line);
  Report("\n");
#if defined(QUENLAR_HAVE_VALGRIND)
  if (RUNNING_ON_VALGRIND) {
    Report(
        "mmio trap: under valgrind, run with --vex-iropt-register-updates=allregs-at-mem-access "
        "--vex-guest-chase=no so that the handler sees the registers of the access\n");
  }
#endif
}

void *MapWindow(int ExtraFlags) {
  return mmap(reinterpret_cast<void *>(MmioTrap::kWindowBase), MmioTrap::kWindowSize, PROT_NONE,
              MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | ExtraFlags, -1, 0);
}

}  // namespace

// The decoded address must be the one that faulted: a mismatch means the
// register state handed to the handler is not the one at the access.
NO_ADDRESS_CHECKS PageTrap::Outcome MmioTrap::OnFault(void *Owner, uintptr_t Address,
                                                      ucontext_t &Context) {
  auto &Trap = *static_cast<MmioTrap *>(Owner);
  greg_t *Gregs = Context.uc_mcontext.gregs;
  TrapRegisters Registers;
  for (unsigned Index = 0; Index < 16; Index++) {
    Registers.Gpr[Index] = static_cast<uint64_t>(Gregs[GregIndex(Index)]);
  }
  Registers.Rip = static_cast<uint64_t>(Gregs[REG_RIP]);
  uint8_t Code[kMaxInstructionLength];
  const size_t Length = CopyCode(Registers.Rip, Code);
  MmioMove Move;
  if (!DecodeMmioMove(Code, Length, Registers, Move) || Move.Address != Address ||
      Move.Address + 4 > kWindowBase + kWindowSize) {
    ReportUnsupported(Registers.Rip, Address, Code, Length);
    return PageTrap::Outcome::Forward;
  }
  ExecuteMmioMove(Move, Registers, Trap.Bus);
  Trap.Count++;
  for (unsigned Index = 0; Index < 16; Index++) {
    Gregs[GregIndex(Index)] = static_cast<greg_t>(Registers.Gpr[Index]);
  }
  Gregs[REG_RIP] = static_cast<greg_t>(Registers.Rip);
  return PageTrap::Outcome::Resume;
}

pi::Expected<std::unique_ptr<MmioTrap>> MmioTrap::Arm(SimMmioBus &Bus) {
  if (PageTrap::IsClaimed(kWindowBase)) {
    return pi::Error{.Message = "the MMIO window is already trapped for another image"};
  }
  bool Replaced = false;
  void *Page = MapWindow(MAP_FIXED_NOREPLACE);
#if defined(QUENLAR_ADDRESS_SANITIZER)
  // The window lies in AddressSanitizer's shadow gap, which is already an
  // inaccessible reservation; take the page over and give it back later.
  if (Page == MAP_FAILED && errno == EEXIST) {
    Page = MapWindow(MAP_FIXED);
    Replaced = true;
  }
#endif
  if (Page == MAP_FAILED) {
    return pi::Error{.Message = std::string("cannot reserve the MMIO window page at 0xF0000000: ") +
                                strerror(errno)};
  }
  if (reinterpret_cast<uint64_t>(Page) != kWindowBase) {
    munmap(Page, kWindowSize);
    return pi::Error{.Message =
                         "cannot reserve the MMIO window page at 0xF0000000: the address is taken"};
  }
#if defined(QUENLAR_HAVE_VALGRIND)
  // Memcheck would report every trapped access as an invalid read or write
  // before the fault reaches the handler.
  VALGRIND_MAKE_MEM_DEFINED(Page, kWindowSize);
#endif
  std::unique_ptr<MmioTrap> Trap(new MmioTrap(Bus, Replaced));
  pi::Expected<std::unique_ptr<PageTrap>> Claimed =
      PageTrap::Claim(kWindowBase, kWindowSize, OnFault, Trap.get());
  if (!Claimed) {
    return pi::Error{.Message = "cannot trap the MMIO window: " + Claimed.Error().Message};
  }
  Trap->Claim = std::move(Claimed).Take();
  return Trap;
}

MmioTrap::~MmioTrap() {
  Claim.reset();
  if (Replaced) {
    MapWindow(MAP_FIXED);
  } else {
    munmap(reinterpret_cast<void *>(kWindowBase), kWindowSize);
  }
}

}  // namespace sim
