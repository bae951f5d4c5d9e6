#include "host/firmware_file/depex_evaluator.h"

namespace fwfile {

namespace {

void NoteMissing(std::vector<EFI_GUID> &Missing, const EFI_GUID &Protocol) {
  for (const EFI_GUID &Known : Missing) {
    if (GuidEqual(Known, Protocol)) {
      return;
    }
  }
  Missing.push_back(Protocol);
}

}  // namespace

DepexVerdict EvaluateDepex(const DepexProgram &Program, const ProtocolPresence &IsInstalled) {
  DepexVerdict Verdict;
  if (Program.Kind() != DepexKind::Boolean) {
    return Verdict;
  }
  std::vector<bool> Stack;
  auto Pop = [&Stack] {
    bool Value = Stack.back();
    Stack.pop_back();
    return Value;
  };
  for (const DepexInstruction &Instruction : Program.Instructions) {
    switch (Instruction.Opcode) {
      case DepexOpcode::Push: {
        bool Installed = IsInstalled(Instruction.Guid);
        if (!Installed) {
          NoteMissing(Verdict.Missing, Instruction.Guid);
        }
        Stack.push_back(Installed);
        break;
      }
      case DepexOpcode::And: {
        bool Right = Pop();
        bool Left = Pop();
        Stack.push_back(Left && Right);
        break;
      }
      case DepexOpcode::Or: {
        bool Right = Pop();
        bool Left = Pop();
        Stack.push_back(Left || Right);
        break;
      }
      case DepexOpcode::Not:
        Stack.push_back(!Pop());
        break;
      case DepexOpcode::True:
        Stack.push_back(true);
        break;
      case DepexOpcode::False:
        Stack.push_back(false);
        break;
      case DepexOpcode::Before:
      case DepexOpcode::After:
      case DepexOpcode::Sor:
      case DepexOpcode::End:
        break;
    }
  }
  Verdict.Holds = Stack.back();
  return Verdict;
}

DepexVerdict EvaluateDepex(ByteView Expression, const ProtocolPresence &IsInstalled) {
  pi::Expected<DepexProgram> Program = DecodeDepex(Expression);
  if (!Program.Ok()) {
    return {};
  }
  return EvaluateDepex(*Program, IsInstalled);
}

}  // namespace fwfile
