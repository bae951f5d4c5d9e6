// devpath's exit statuses and its two ways of ending with a message.
#pragma once

#include <string>

#include "tools/common/command_line.h"
#include "tools/common/file_io.h"

namespace devpath_tool {

constexpr int kExitNullResult = 1;
constexpr int kExitInput = tool::kExitUsage;
constexpr int kExitInternal = 3;
constexpr int kExitWarning = 4;

// Writes "devpath: MESSAGE" to standard error; returns Status.
int Fail(int Status, const std::string &Message);

// Flushes standard output; 0, or 2 with the reason when a write failed.
int Finish(tool::StandardOutput &Out);

// The end of a batch: a failed write or read (2, with the reason), else 2
// when a line was bad, else 0.
int FinishBatch(tool::StandardOutput &Out, const tool::StandardInputLines &In, bool BadLine);

}  // namespace devpath_tool
