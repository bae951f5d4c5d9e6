// Encoding: TEXT to its binary form, alone or one line at a time.
#pragma once

#include "tools/devpath/devpath_options.h"

namespace devpath_tool {

int RunEncode(const Options &Given);
int RunEncodeBatch(const Options &Given);

}  // namespace devpath_tool
