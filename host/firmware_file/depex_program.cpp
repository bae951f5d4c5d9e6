#include "host/firmware_file/depex_program.h"

#include <algorithm>
#include <string>
#include <vector>

#include "host/pi/value_text.h"

namespace fwfile {

namespace {

struct OpcodeRow {
  std::string_view Mnemonic;
  bool Defined;
  bool HasGuid;
};

constexpr size_t kOpcodeCount = 0x0A;

constexpr auto kOpcodes = [] {
  struct Table {
    OpcodeRow Rows[kOpcodeCount] = {};
  } Result;
#define DEPEX_OPCODE(Enumerator, Value, Mnemonic, HasGuid) \
  Result.Rows[Value] = {Mnemonic, true, HasGuid};
#include "host/firmware_file/depex_opcodes.inc"
  return Result;
}();

pi::Error Broken(size_t Offset, std::string Rule) {
  return pi::Error{Offset, std::move(Rule)};
}

std::string Name(DepexOpcode Opcode) {
  return std::string(kOpcodes.Rows[static_cast<uint8_t>(Opcode)].Mnemonic);
}

// Values that the opcode pops, and whether it pushes one.
size_t Pops(DepexOpcode Opcode) {
  switch (Opcode) {
    case DepexOpcode::And:
    case DepexOpcode::Or:
      return 2;
    case DepexOpcode::Not:
      return 1;
    default:
      return 0;
  }
}

bool Pushes(DepexOpcode Opcode) {
  switch (Opcode) {
    case DepexOpcode::Push:
    case DepexOpcode::And:
    case DepexOpcode::Or:
    case DepexOpcode::Not:
    case DepexOpcode::True:
    case DepexOpcode::False:
      return true;
    default:
      return false;
  }
}

bool IsOrdering(DepexOpcode Opcode) {
  return Opcode == DepexOpcode::Before || Opcode == DepexOpcode::After;
}

// The rules that concern the opcode's place in the program and the stack
// depth before it; an empty rule means it may stand here.
std::string PlacementRule(const DepexProgram &Program, DepexOpcode Opcode, size_t Depth) {
  bool First = Program.Instructions.empty();
  bool AfterOrdering = !First && IsOrdering(Program.Instructions.front().Opcode);
  if ((IsOrdering(Opcode) || Opcode == DepexOpcode::Sor) && !First) {
    return Name(Opcode) + " may only be the first opcode";
  }
  if (AfterOrdering && Opcode != DepexOpcode::End) {
    return "only END may follow " + Name(Program.Instructions.front().Opcode);
  }
  if (Depth < Pops(Opcode)) {
    return Name(Opcode) + (Pops(Opcode) == 1 ? " needs a value" : " needs two values") +
           " on the stack, it has " + std::to_string(Depth);
  }
  if (Opcode == DepexOpcode::End && !AfterOrdering && Depth != 1) {
    return "END must leave exactly one value on the stack, it leaves " + std::to_string(Depth);
  }
  return {};
}

// How deep a value nests in the readable form that the decompiler writes:
// Chain is the deepest term of its text as it stands, which grows by one
// inside NOT and inside each pair of parentheses the decompiler adds.
struct Nesting {
  DepexOpcode Top;
  size_t Chain;
};

bool IsBinary(DepexOpcode Top) {
  return Top == DepexOpcode::And || Top == DepexOpcode::Or;
}

// The depth of a value written where a term stands: an operation is
// grouped in parentheses there.
size_t AsTerm(const Nesting &Value) {
  return IsBinary(Value.Top) ? Value.Chain + 1 : Value.Chain;
}

// The opcode's value from the values it pops, in the decompiler's grouping:
// a left operand stays ungrouped only under its own operator.
Nesting Nest(DepexOpcode Opcode, std::vector<Nesting> &Stack) {
  switch (Opcode) {
    case DepexOpcode::Not: {
      const size_t Inner = AsTerm(Stack.back());
      Stack.pop_back();
      return {Opcode, Inner + 1};
    }
    case DepexOpcode::And:
    case DepexOpcode::Or: {
      const size_t Right = AsTerm(Stack.back());
      Stack.pop_back();
      const Nesting Left = Stack.back();
      Stack.pop_back();
      return {Opcode, std::max(Left.Top == Opcode ? Left.Chain : AsTerm(Left), Right)};
    }
    default:
      return {Opcode, 1};
  }
}

}  // namespace

const std::string_view *DepexMnemonic(uint8_t Opcode) {
  if (Opcode >= kOpcodeCount || !kOpcodes.Rows[Opcode].Defined) {
    return nullptr;
  }
  return &kOpcodes.Rows[Opcode].Mnemonic;
}

bool DepexOpcodeHasGuid(DepexOpcode Opcode) {
  return kOpcodes.Rows[static_cast<uint8_t>(Opcode)].HasGuid;
}

DepexKind DepexProgram::Kind() const {
  if (!Instructions.empty() && Instructions.front().Opcode == DepexOpcode::Before) {
    return DepexKind::Before;
  }
  if (!Instructions.empty() && Instructions.front().Opcode == DepexOpcode::After) {
    return DepexKind::After;
  }
  return DepexKind::Boolean;
}

bool DepexProgram::Sor() const {
  return !Instructions.empty() && Instructions.front().Opcode == DepexOpcode::Sor;
}

pi::Expected<DepexProgram> DecodeDepex(ByteView Expression) {
  DepexProgram Program;
  size_t Depth = 0;
  std::vector<Nesting> Values;
  size_t Offset = 0;
  while (Offset < Expression.size()) {
    uint8_t Byte = Expression[Offset];
    if (DepexMnemonic(Byte) == nullptr) {
      return Broken(Offset, "unknown opcode " + pi::HexNumber(Byte));
    }
    auto Opcode = static_cast<DepexOpcode>(Byte);
    std::string Rule = PlacementRule(Program, Opcode, Depth);
    if (!Rule.empty()) {
      return Broken(Offset, Rule);
    }
    DepexInstruction Instruction{Opcode, {}, Offset};
    size_t Length = 1;
    if (DepexOpcodeHasGuid(Opcode)) {
      if (Expression.size() - Offset - 1 < kDepexGuidOperandSize) {
        return Broken(Offset, Name(Opcode) + " needs a 16-byte GUID after it, the expression has " +
                                  std::to_string(Expression.size() - Offset - 1) + " bytes left");
      }
      Instruction.Guid = LoadRecord<EFI_GUID>(Expression, Offset + 1);
      Length += kDepexGuidOperandSize;
    }
    Depth = Depth - Pops(Opcode) + (Pushes(Opcode) ? 1 : 0);
    if (Pushes(Opcode)) {
      const Nesting Value = Nest(Opcode, Values);
      Values.push_back(Value);
      if (Value.Chain > kDepexMaxNesting) {
        return Broken(Offset, "the readable form would nest NOT and parentheses deeper than " +
                                  std::to_string(kDepexMaxNesting) + " levels");
      }
    }
    Program.Instructions.push_back(Instruction);
    Offset += Length;
    if (Opcode == DepexOpcode::End) {
      if (Offset != Expression.size()) {
        return Broken(Offset, "nothing may follow END, " +
                                  std::to_string(Expression.size() - Offset) + " bytes do");
      }
      return Program;
    }
  }
  return Broken(Expression.size(), "the expression ends without END");
}

}  // namespace fwfile
