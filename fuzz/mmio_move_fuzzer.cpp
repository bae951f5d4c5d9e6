// The MMIO trap's move decoder on arbitrary instruction bytes, against an
// independent x86 decoder (Zydis, here only: the trap itself allocates
// nothing and links nothing more). The trap must take exactly the 32-bit
// moves with a memory operand that it can emulate, each with the length,
// the effective address, the register or immediate and the kind of access
// the processor would use, and must need no byte past the instruction.
//
// Input: eight bytes that seed the register values, then the code.
#include <Zydis/Zydis.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "fuzz_common.h"
#include "host/hardware/mmio_move.h"
#include "host/hardware/sim_mmio_bus.h"
#include "host/text/text_codec.h"

namespace {

constexpr size_t kSeedBytes = 8;

// Distinct, spread register values from the seed, so that a wrong register
// or scale shows in the address.
sim::TrapRegisters Registers(uint64_t Seed) {
  sim::TrapRegisters Out{};
  for (unsigned Index = 0; Index < 16; Index++) {
    Seed += 0x9E3779B97F4A7C15ull;
    uint64_t Mixed = Seed;
    Mixed = (Mixed ^ (Mixed >> 30)) * 0xBF58476D1CE4E5B9ull;
    Mixed = (Mixed ^ (Mixed >> 27)) * 0x94D049BB133111EBull;
    Out.Gpr[Index] = Mixed ^ (Mixed >> 31);
  }
  Out.Rip = 0x00007F0000000000ull | (Seed & 0xFFFFFFF0ull);
  return Out;
}

// What the oracle says the trap must do with the code, if anything.
struct Expected {
  sim::MmioMove::Kind Op;
  uint64_t Address;
  unsigned Register;
  uint32_t Immediate;
  unsigned Length;
};

bool OracleMove(const uint8_t *Code, size_t Length, const sim::TrapRegisters &Regs, Expected &Out) {
  static ZydisDecoder Decoder = [] {
    ZydisDecoder Made;
    ZydisDecoderInit(&Made, ZYDIS_MACHINE_MODE_LONG_64, ZYDIS_STACK_WIDTH_64);
    return Made;
  }();
  ZydisDecodedInstruction Instruction;
  ZydisDecodedOperand Operands[ZYDIS_MAX_OPERAND_COUNT];
  if (!ZYAN_SUCCESS(ZydisDecoderDecodeFull(&Decoder, Code, Length, &Instruction, Operands))) {
    return false;
  }
  // A plain 32-bit MOV with 64-bit addressing and no prefix but one REX.
  if (Instruction.mnemonic != ZYDIS_MNEMONIC_MOV || Instruction.operand_width != 32 ||
      Instruction.address_width != 64 || Instruction.opcode_map != ZYDIS_OPCODE_MAP_DEFAULT ||
      Instruction.raw.prefix_count > 1 ||
      (Instruction.raw.prefix_count == 1 && (Instruction.raw.prefixes[0].value & 0xF0) != 0x40)) {
    return false;
  }
  const ZydisDecodedOperand *Memory = nullptr;
  const ZydisDecodedOperand *Other = nullptr;
  for (unsigned Index = 0; Index < Instruction.operand_count_visible; Index++) {
    (Operands[Index].type == ZYDIS_OPERAND_TYPE_MEMORY ? Memory : Other) = &Operands[Index];
  }
  if (Memory == nullptr || Other == nullptr || Instruction.operand_count_visible != 2) {
    return false;
  }
  switch (Instruction.opcode) {
    case 0x8B:
    case 0xA1:
      Out.Op = sim::MmioMove::Kind::Load;
      break;
    case 0x89:
    case 0xA3:
      Out.Op = sim::MmioMove::Kind::StoreRegister;
      break;
    case 0xC7:
      Out.Op = sim::MmioMove::Kind::StoreImmediate;
      break;
    default:
      return false;
  }
  ZydisRegisterContext Context{};
  const ZydisRegister Order[16] = {
      ZYDIS_REGISTER_RAX, ZYDIS_REGISTER_RCX, ZYDIS_REGISTER_RDX, ZYDIS_REGISTER_RBX,
      ZYDIS_REGISTER_RSP, ZYDIS_REGISTER_RBP, ZYDIS_REGISTER_RSI, ZYDIS_REGISTER_RDI,
      ZYDIS_REGISTER_R8,  ZYDIS_REGISTER_R9,  ZYDIS_REGISTER_R10, ZYDIS_REGISTER_R11,
      ZYDIS_REGISTER_R12, ZYDIS_REGISTER_R13, ZYDIS_REGISTER_R14, ZYDIS_REGISTER_R15};
  for (unsigned Index = 0; Index < 16; Index++) {
    Context.values[Order[Index]] = Regs.Gpr[Index];
  }
  if (!ZYAN_SUCCESS(
          ZydisCalcAbsoluteAddressEx(&Instruction, Memory, Regs.Rip, &Context, &Out.Address))) {
    return false;
  }
  Out.Length = Instruction.length;
  Out.Register = 0;
  Out.Immediate = 0;
  if (Other->type == ZYDIS_OPERAND_TYPE_REGISTER) {
    Out.Register = static_cast<unsigned>(ZydisRegisterGetId(Other->reg.value));
  } else {
    Out.Immediate = static_cast<uint32_t>(Other->imm.value.u);
  }
  return true;
}

std::string Describe(const uint8_t *Code, size_t Length) {
  return "code " + text::BytesToHex({Code, Length}, " ");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  if (Size < kSeedBytes) {
    return 0;
  }
  uint64_t Seed;
  memcpy(&Seed, Data, sizeof(Seed));
  const sim::TrapRegisters Regs = Registers(Seed);
  const uint8_t *Code = Data + kSeedBytes;
  const size_t Length = std::min(Size - kSeedBytes, sim::kMaxInstructionLength);
  const std::string What = Describe(Code, Length);

  Expected Want{};
  const bool Supported = OracleMove(Code, Length, Regs, Want);
  sim::MmioMove Move{};
  const bool Decoded = sim::DecodeMmioMove(Code, Length, Regs, Move);
  FUZZ_CHECK(Decoded == Supported, What + (Supported ? ": a supported move is refused"
                                                     : ": an unsupported form is taken"));
  if (!Decoded) {
    return 0;
  }
  FUZZ_CHECK(Move.Op == Want.Op, What);
  FUZZ_CHECK(Move.Length == Want.Length, What);
  FUZZ_CHECK(Move.Address == Want.Address, What);
  if (Move.Op == sim::MmioMove::Kind::StoreImmediate) {
    FUZZ_CHECK(Move.Immediate == Want.Immediate, What);
  } else {
    FUZZ_CHECK(Move.Register == Want.Register, What);
  }
  // The instruction's own bytes are enough, and one fewer is not.
  sim::MmioMove Again{};
  FUZZ_CHECK(sim::DecodeMmioMove(Code, Move.Length, Regs, Again), What);
  FUZZ_CHECK(!sim::DecodeMmioMove(Code, Move.Length - 1, Regs, Again), What);

  // Performed on a bus: one access of the decoded kind at the address, the
  // instruction pointer past the instruction.
  sim::SimMmioBus Bus;
  sim::TrapRegisters After = Regs;
  sim::ExecuteMmioMove(Move, After, Bus);
  FUZZ_CHECK(After.Rip == Regs.Rip + Want.Length, What);
  FUZZ_CHECK(Bus.Trace().size() == 1 && Bus.Trace()[0].Address == Want.Address, What);
  const sim::MmioAccess &Access = Bus.Trace()[0];
  switch (Move.Op) {
    case sim::MmioMove::Kind::Load:
      FUZZ_CHECK(
          Access.Kind == sim::MmioAccess::Op::Read && After.Gpr[Want.Register] == Access.Value,
          What);
      break;
    case sim::MmioMove::Kind::StoreRegister:
      FUZZ_CHECK(Access.Kind == sim::MmioAccess::Op::Write &&
                     Access.Value == static_cast<uint32_t>(Regs.Gpr[Want.Register]),
                 What);
      break;
    case sim::MmioMove::Kind::StoreImmediate:
      FUZZ_CHECK(Access.Kind == sim::MmioAccess::Op::Write && Access.Value == Want.Immediate, What);
      break;
  }
  return 0;
}
