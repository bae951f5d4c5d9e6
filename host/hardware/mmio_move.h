// One 32-bit move of the image on the MMIO window: decoded from its
// instruction bytes and the registers it executes with, then performed on
// the simulated MMIO bus as the processor would have performed it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/hardware/sim_mmio_bus.h"

namespace sim {

// No x86 instruction is longer.
inline constexpr size_t kMaxInstructionLength = 15;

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

}  // namespace sim
