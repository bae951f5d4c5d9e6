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

}  // namespace devpath_tool
