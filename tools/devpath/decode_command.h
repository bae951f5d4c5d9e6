// Decoding: binary device paths (or single nodes) to text, or to the
// fields view, alone or one hexadecimal line at a time.
#pragma once

#include "tools/devpath/devpath_options.h"

namespace devpath_tool {

int RunDecode(const Options &Given);

// One answer per input line: the text, or with --fields the node lines and
// an empty line; "error" for a line that is no well-formed path or whose
// text would break the line. Every line is read; the exit status is 2 when
// any line was answered "error".
int RunDecodeBatch(const Options &Given);

}  // namespace devpath_tool
