// Boot and driver load options (the EFI_LOAD_OPTION records of Boot#### and
// Driver#### variables): read one into a report, or build one from a
// description and a text device path.
#pragma once

#include "tools/devpath/devpath_options.h"

namespace devpath_tool {

int RunDecodeLoadOption(const Options &Given);
int RunBuildLoadOption(const Options &Given);

}  // namespace devpath_tool
