// Calls into an image's code with nothing of the host in the registers the
// call does not pass: a damaged image that uses a register it was never
// given finds zero there, not a pointer into the host's stack or heap.
#pragma once

#include <cstdint>

namespace sim {

// Function(First, Second) by the UEFI calling convention (first in RCX,
// second in RDX), every other general register but the stack and frame
// pointers cleared; returns RAX. The image must keep the registers that
// convention makes it keep, as any call into it relies on.
uint64_t CallCleared(const void *Function, const void *First, const void *Second);

}  // namespace sim
