// A dependency expression in its binary form (PI volume 2, "Dependency
// Expressions"): postfix opcodes of one byte, PUSH, BEFORE and AFTER with a
// GUID after them, ended by END. DecodeDepex checks every rule of the form,
// so what the decompiler and the evaluator see is well-formed.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "host/firmware_file/bytes.h"
#include "host/firmware_file/read_error.h"
#include "uefi/guid.h"

namespace fwfile {

enum class DepexOpcode : uint8_t {
#define DEPEX_OPCODE(Enumerator, Value, Mnemonic, HasGuid) Enumerator = (Value),
#include "host/firmware_file/depex_opcodes.inc"
};

// Null for a byte that is no opcode.
const std::string_view *DepexMnemonic(uint8_t Opcode);
bool DepexOpcodeHasGuid(DepexOpcode Opcode);

constexpr size_t kDepexGuidOperandSize = 16;

// How deep NOT and parentheses may nest in the readable form. The compiler
// refuses deeper source and the decoder deeper bytes, so that every
// expression decoded decompiles to text that compiles back.
constexpr size_t kDepexMaxNesting = 64;

struct DepexInstruction {
  DepexOpcode Opcode;
  EFI_GUID Guid;  // PUSH, BEFORE and AFTER only; zero otherwise
  size_t Offset;  // of the opcode byte
};

// What an expression decides: whether protocols allow the driver to start,
// or only where it runs, immediately before or after another file.
enum class DepexKind { Boolean, Before, After };

struct DepexProgram {
  std::vector<DepexInstruction> Instructions;  // END included

  DepexKind Kind() const;
  // The driver waits for Schedule() before its expression counts.
  bool Sor() const;
};

// The program, or the first broken rule and the offset of the opcode that
// breaks it (the expression's length when it ends too early). An expression
// whose readable form nests deeper than kDepexMaxNesting is refused.
pi::Expected<DepexProgram> DecodeDepex(ByteView Expression);

}  // namespace fwfile
