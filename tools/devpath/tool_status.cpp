/*
 * Ends a devpath run: both endings flush standard output first, and a failed flush becomes a
 * message and a nonzero status through Fail.
 */
#include "tools/devpath/tool_status.h"

#include <iostream>

namespace devpath_tool {

int Fail(int Status, const std::string &Message) {
  std::cerr << "devpath: " << Message << "\n";
  return Status;
}

int Finish(tool::StandardOutput &Out) {
  return Out.Flush() ? 0 : Fail(kExitInput, Out.Problem());
}

int FinishBatch(tool::StandardOutput &Out, const tool::StandardInputLines &In, bool BadLine) {
  if (int Status = Finish(Out); Status != 0) {
    return Status;
  }
  // A failed write has returned above, so it hides this message.
  if (!In.Problem().empty()) {
    return Fail(kExitInput, In.Problem());
  }
  return BadLine ? kExitInput : 0;
}

}  // namespace devpath_tool
