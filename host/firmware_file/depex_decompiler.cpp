#include "host/firmware_file/depex_decompiler.h"

#include <vector>

#include "host/pi/known_protocols.h"
#include "host/pi/value_text.h"

namespace fwfile {

namespace {

// A decompiled operand and the operator at its top, which decides whether
// it needs parentheses where it is used.
struct Operand {
  std::string Text;
  DepexOpcode Top;
};

bool IsBinary(const Operand &Value) {
  return Value.Top == DepexOpcode::And || Value.Top == DepexOpcode::Or;
}

std::string Grouped(const Operand &Value) {
  return "(" + Value.Text + ")";
}

std::string Mnemonic(DepexOpcode Opcode) {
  return std::string(*DepexMnemonic(static_cast<uint8_t>(Opcode)));
}

std::string OperandName(const EFI_GUID &Guid) {
  const pi::KnownProtocol *Known = pi::FindProtocolByGuid(Guid);
  return Known != nullptr ? std::string(Known->Name) : pi::GuidText(Guid);
}

// The compiler reads AND and OR left to right and refuses to mix them
// without parentheses, so a left operand keeps its form only under its own
// operator and a right operand that is itself an operation is grouped.
Operand Combine(DepexOpcode Opcode, const Operand &Left, const Operand &Right) {
  std::string LeftText = IsBinary(Left) && Left.Top != Opcode ? Grouped(Left) : Left.Text;
  std::string RightText = IsBinary(Right) ? Grouped(Right) : Right.Text;
  return {LeftText + " " + Mnemonic(Opcode) + " " + RightText, Opcode};
}

}  // namespace

std::string DepexText(const DepexProgram &Program) {
  std::string Prefix;
  std::vector<Operand> Stack;
  for (const DepexInstruction &Instruction : Program.Instructions) {
    switch (Instruction.Opcode) {
      case DepexOpcode::Before:
      case DepexOpcode::After:
        return Mnemonic(Instruction.Opcode) + " " + pi::GuidText(Instruction.Guid);
      case DepexOpcode::Sor:
        Prefix = "SOR ";
        break;
      case DepexOpcode::Push:
        Stack.push_back({OperandName(Instruction.Guid), DepexOpcode::Push});
        break;
      case DepexOpcode::True:
      case DepexOpcode::False:
        Stack.push_back({Mnemonic(Instruction.Opcode), Instruction.Opcode});
        break;
      case DepexOpcode::Not: {
        Operand Value = Stack.back();
        Stack.back() = {"NOT " + (IsBinary(Value) ? Grouped(Value) : Value.Text), DepexOpcode::Not};
        break;
      }
      case DepexOpcode::And:
      case DepexOpcode::Or: {
        Operand Right = Stack.back();
        Stack.pop_back();
        Stack.back() = Combine(Instruction.Opcode, Stack.back(), Right);
        break;
      }
      case DepexOpcode::End:
        break;
    }
  }
  return Prefix + Stack.back().Text;
}

std::string DepexListing(const DepexProgram &Program) {
  std::string Listing;
  for (const DepexInstruction &Instruction : Program.Instructions) {
    Listing += Mnemonic(Instruction.Opcode);
    if (DepexOpcodeHasGuid(Instruction.Opcode)) {
      Listing += " " + pi::GuidText(Instruction.Guid);
    }
    Listing += "\n";
  }
  return Listing;
}

}  // namespace fwfile
