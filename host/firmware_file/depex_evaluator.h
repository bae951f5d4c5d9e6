// Evaluation of a dependency expression against the protocols installed so
// far, as the DXE dispatcher does before it starts a driver.
#pragma once

#include <functional>
#include <vector>

#include "host/firmware_file/depex_program.h"

namespace fwfile {

struct DepexVerdict {
  bool Holds = false;
  // The protocols the expression pushes that are not installed, each once,
  // in the order the expression names them: what the driver waits for.
  std::vector<EFI_GUID> Missing;
};

using ProtocolPresence = std::function<bool(const EFI_GUID &Protocol)>;

// SOR is not evaluated here: whether the driver was scheduled is the
// dispatcher's state. A BEFORE or AFTER expression never holds by itself,
// since its driver is placed by its neighbour file, not by protocols.
DepexVerdict EvaluateDepex(const DepexProgram &Program, const ProtocolPresence &IsInstalled);

// The binary form decoded and evaluated; a malformed expression never
// holds, so a damaged file cannot start its driver.
DepexVerdict EvaluateDepex(ByteView Expression, const ProtocolPresence &IsInstalled);

}  // namespace fwfile
