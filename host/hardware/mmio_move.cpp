#include "host/hardware/mmio_move.h"

namespace sim {

namespace {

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

  bool Next(uint8_t &Byte) {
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

}  // namespace sim
