// Trapped MMIO for the loaded PE image. The image performs real 32-bit
// accesses to the PCI Express configuration window; while a trap is armed,
// the page at 0xF0000000 is mapped inaccessible and claimed as a page trap;
// a fault on it is decoded as a move, forwarded to the simulated MMIO bus,
// and the image resumes after the move.
//
// Only the move forms that a compiler emits for an aligned volatile 32-bit
// access are emulated; any other instruction touching the page is left to
// fault as it would without the trap, so an unexpected form fails loudly.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "host/hardware/page_trap.h"
#include "host/hardware/sim_mmio_bus.h"

namespace sim {

// The general registers in x86 encoding order (RAX, RCX, RDX, RBX, RSP, RBP,
// RSI, RDI, R8 .. R15) and the instruction pointer.
struct TrapRegisters {
  uint64_t Gpr[16];
  uint64_t Rip;
};

// One decoded 32-bit move that touches memory.
struct MmioMove {
  enum class Kind { Load, StoreRegister, StoreImmediate };
  Kind Op;
  uint64_t Address;    // effective address of the memory operand
  unsigned Register;   // destination of a load, source of a register store
  uint32_t Immediate;  // value of an immediate store
  unsigned Length;     // bytes of the instruction
};

// Decodes the instruction at Code, which executes with Registers. Reads no
// more than Available bytes and never past the instruction's end. False for
// anything but the supported forms: mov r/m32,imm32 (C7 /0), mov r/m32,r32
// (89 /r), mov r32,r/m32 (8B /r) with a memory operand, and mov eax,moffs64 /
// mov moffs64,eax (A1/A3); each optionally with a REX prefix that does not
// widen the operand.
bool DecodeMmioMove(const uint8_t *Code, size_t Available, const TrapRegisters &Registers,
                    MmioMove &Move);

// Performs a decoded move on Bus: a load writes the zero-extended value into
// its register; then Rip moves past the instruction.
void ExecuteMmioMove(const MmioMove &Move, TrapRegisters &Registers, SimMmioBus &Bus);

class MmioTrap {
 public:
  static constexpr uint64_t kWindowBase = 0xF0000000;
  static constexpr uint64_t kWindowSize = 0x1000;

  // Maps the window page inaccessible and claims it. Null, with a reason in
  // Error, when the page cannot be mapped or claimed, or another trap is
  // armed (there is one window, so one trap at a time).
  static std::unique_ptr<MmioTrap> Arm(SimMmioBus &Bus, std::string &Error);

  MmioTrap(const MmioTrap &) = delete;
  MmioTrap &operator=(const MmioTrap &) = delete;
  // Gives the claim back and releases the page.
  ~MmioTrap();

  // Accesses forwarded to the bus since the trap was armed.
  uint64_t TrappedAccesses() const { return Count; }

 private:
  MmioTrap(SimMmioBus &Target, bool ReplacedMapping) : Bus(Target), Replaced(ReplacedMapping) {}

  static PageTrap::Outcome OnFault(void *Owner, uintptr_t Address, ucontext_t &Context);

  SimMmioBus &Bus;
  bool Replaced;  // the page was part of another reservation before
  uint64_t Count = 0;
  std::unique_ptr<PageTrap> Claim;
};

}  // namespace sim
