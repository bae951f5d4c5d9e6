#include "host/hardware/mmio_trap.h"

#include <errno.h>
#include <sys/mman.h>
#include <ucontext.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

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

constexpr unsigned kMaxInstructionLength = 15;
constexpr uint8_t kRexW = 0x08;
constexpr uint8_t kRexR = 0x04;
constexpr uint8_t kRexX = 0x02;
constexpr uint8_t kRexB = 0x01;
constexpr unsigned kNoIndex = 4;  // SIB index 100 without REX.X: no index

// Reads instruction bytes one at a time so that decoding never reads past
// the instruction being decoded.
class CodeReader {
 public:
  CodeReader(const uint8_t *Code, size_t Available)
      : Bytes(Code), Limit(Available < kMaxInstructionLength ? Available : kMaxInstructionLength) {}

  NO_ADDRESS_CHECKS bool Next(uint8_t &Byte) {
    if (Position >= Limit) {
      return false;
    }
    Byte = Bytes[Position++];
    return true;
  }

  bool Little(unsigned Count, uint64_t &Value) {
    Value = 0;
    for (unsigned Index = 0; Index < Count; Index++) {
      uint8_t Byte;
      if (!Next(Byte)) {
        return false;
      }
      Value |= static_cast<uint64_t>(Byte) << (8 * Index);
    }
    return true;
  }

  unsigned Consumed() const { return static_cast<unsigned>(Position); }

 private:
  const uint8_t *Bytes;
  size_t Limit;
  size_t Position = 0;
};

int64_t SignExtend32(uint64_t Value) {
  return static_cast<int32_t>(static_cast<uint32_t>(Value));
}
int64_t SignExtend8(uint64_t Value) {
  return static_cast<int8_t>(static_cast<uint8_t>(Value));
}

// Decodes ModRM (and SIB and displacement) into an effective address. A
// register operand (mod 11) is not a memory access and is refused. In 64-bit
// mode, mod 00 rm 101 is RIP-relative; the absolute disp32 form is a SIB with
// no base and no index. RipRelative asks the caller to add the address of the
// next instruction, known only once the whole instruction is read.
bool DecodeMemoryOperand(CodeReader &Reader, uint8_t Rex, const TrapRegisters &Registers,
                         uint8_t &RegField, uint64_t &Address, bool &RipRelative) {
  uint8_t ModRm;
  if (!Reader.Next(ModRm)) {
    return false;
  }
  unsigned Mod = ModRm >> 6;
  unsigned Rm = ModRm & 7;
  RegField = static_cast<uint8_t>((ModRm >> 3) & 7);
  if (Mod == 3) {
    return false;
  }
  Address = 0;
  RipRelative = false;
  bool Disp32 = Mod == 2;
  if (Rm == 4) {
    uint8_t Sib;
    if (!Reader.Next(Sib)) {
      return false;
    }
    unsigned Scale = 1u << (Sib >> 6);
    unsigned Index = ((Sib >> 3) & 7) | ((Rex & kRexX) ? 8 : 0);
    unsigned Base = (Sib & 7) | ((Rex & kRexB) ? 8 : 0);
    if (Index != kNoIndex) {
      Address += Registers.Gpr[Index] * Scale;
    }
    if ((Sib & 7) == 5 && Mod == 0) {
      Disp32 = true;
    } else {
      Address += Registers.Gpr[Base];
    }
  } else if (Rm == 5 && Mod == 0) {
    RipRelative = true;
    Disp32 = true;
  } else {
    Address += Registers.Gpr[Rm | ((Rex & kRexB) ? 8 : 0)];
  }
  uint64_t Displacement;
  if (Mod == 1) {
    if (!Reader.Little(1, Displacement)) {
      return false;
    }
    Address += static_cast<uint64_t>(SignExtend8(Displacement));
  } else if (Disp32) {
    if (!Reader.Little(4, Displacement)) {
      return false;
    }
    Address += static_cast<uint64_t>(SignExtend32(Displacement));
  }
  return true;
}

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

NO_ADDRESS_CHECKS void ReportUnsupported(uint64_t Rip, uint64_t Fault) {
  char Line[160];
  int Used = snprintf(Line, sizeof(Line),
                      "mmio trap: unsupported access to 0x%llx by the instruction at 0x%llx:",
                      static_cast<unsigned long long>(Fault), static_cast<unsigned long long>(Rip));
  const auto *Code = reinterpret_cast<const uint8_t *>(Rip);
  for (unsigned Index = 0; Index < 8 && Used > 0 && Used < 150; Index++) {
    Used += snprintf(Line + Used, sizeof(Line) - static_cast<size_t>(Used), " %02X", Code[Index]);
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

bool DecodeMmioMove(const uint8_t *Code, size_t Available, const TrapRegisters &Registers,
                    MmioMove &Move) {
  CodeReader Reader(Code, Available);
  uint8_t Byte;
  if (!Reader.Next(Byte)) {
    return false;
  }
  uint8_t Rex = 0;
  if ((Byte & 0xF0) == 0x40) {
    Rex = Byte;
    if (!Reader.Next(Byte)) {
      return false;
    }
  }
  if ((Rex & kRexW) != 0) {
    return false;
  }
  MmioMove Decoded{};
  switch (Byte) {
    case 0xA1:
    case 0xA3: {
      if (!Reader.Little(8, Decoded.Address)) {
        return false;
      }
      Decoded.Op = Byte == 0xA1 ? MmioMove::Kind::Load : MmioMove::Kind::StoreRegister;
      Decoded.Register = 0;
      break;
    }
    case 0x89:
    case 0x8B:
    case 0xC7: {
      uint8_t RegField;
      bool RipRelative;
      if (!DecodeMemoryOperand(Reader, Rex, Registers, RegField, Decoded.Address, RipRelative)) {
        return false;
      }
      if (Byte == 0xC7) {
        uint64_t Immediate;
        if (RegField != 0 || !Reader.Little(4, Immediate)) {
          return false;
        }
        Decoded.Op = MmioMove::Kind::StoreImmediate;
        Decoded.Immediate = static_cast<uint32_t>(Immediate);
      } else {
        Decoded.Op = Byte == 0x8B ? MmioMove::Kind::Load : MmioMove::Kind::StoreRegister;
        Decoded.Register = RegField | ((Rex & kRexR) ? 8u : 0u);
      }
      if (RipRelative) {
        Decoded.Address += Registers.Rip + Reader.Consumed();
      }
      break;
    }
    default:
      return false;
  }
  Decoded.Length = Reader.Consumed();
  Move = Decoded;
  return true;
}

void ExecuteMmioMove(const MmioMove &Move, TrapRegisters &Registers, SimMmioBus &Bus) {
  switch (Move.Op) {
    case MmioMove::Kind::Load:
      // A 32-bit destination clears the upper half of its register.
      Registers.Gpr[Move.Register] = Bus.Read32(Move.Address);
      break;
    case MmioMove::Kind::StoreRegister:
      Bus.Write32(Move.Address, static_cast<uint32_t>(Registers.Gpr[Move.Register]));
      break;
    case MmioMove::Kind::StoreImmediate:
      Bus.Write32(Move.Address, Move.Immediate);
      break;
  }
  Registers.Rip += Move.Length;
}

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
  MmioMove Move;
  if (!DecodeMmioMove(reinterpret_cast<const uint8_t *>(Registers.Rip), kMaxInstructionLength,
                      Registers, Move) ||
      Move.Address != Address || Move.Address + 4 > kWindowBase + kWindowSize) {
    ReportUnsupported(Registers.Rip, Address);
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

std::unique_ptr<MmioTrap> MmioTrap::Arm(SimMmioBus &Bus, std::string &Error) {
  if (PageTrap::IsClaimed(kWindowBase)) {
    Error = "the MMIO window is already trapped for another image";
    return nullptr;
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
    Error = std::string("cannot reserve the MMIO window page at 0xF0000000: ") + strerror(errno);
    return nullptr;
  }
  if (reinterpret_cast<uint64_t>(Page) != kWindowBase) {
    munmap(Page, kWindowSize);
    Error = "cannot reserve the MMIO window page at 0xF0000000: the address is taken";
    return nullptr;
  }
#if defined(QUENLAR_HAVE_VALGRIND)
  // Memcheck would report every trapped access as an invalid read or write
  // before the fault reaches the handler.
  VALGRIND_MAKE_MEM_DEFINED(Page, kWindowSize);
#endif
  std::unique_ptr<MmioTrap> Trap(new MmioTrap(Bus, Replaced));
  Trap->Claim = PageTrap::Claim(kWindowBase, kWindowSize, OnFault, Trap.get(), Error);
  if (!Trap->Claim) {
    Error = "cannot trap the MMIO window: " + Error;
    return nullptr;
  }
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
