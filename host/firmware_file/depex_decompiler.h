// Dependency expressions back to text: the readable form that the compiler
// reads (compiling it gives the same bytes again) and an opcode listing.
#pragma once

#include <string>

#include "host/firmware_file/depex_program.h"

namespace fwfile {

// "PcdProtocol AND VariableArchProtocol": known protocols by name, others
// and file names as GUIDs, parentheses where the grouping needs them.
std::string DepexText(const DepexProgram &Program);

// One opcode per line, operands as GUIDs: "PUSH 11B34006-...\nAND\nEND\n".
std::string DepexListing(const DepexProgram &Program);

}  // namespace fwfile
