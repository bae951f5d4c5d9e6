// The stack a guarded call into an image runs on: a mapping of its own with
// an inaccessible page below and one above it, so an image that overruns
// its stack either way faults there, and never writes over the host's stack.
// The host services the image calls run on it too.
#pragma once

#include <cstdint>

namespace sim {

class ImageStack {
 public:
  // Runs Function(Argument) on the image stack and returns when it returns.
  // Not to be called while already on it.
  static void Run(void (*Function)(void *), void *Argument);

  // True while the stack pointer is being moved to or from the image stack:
  // a stop then would find the sanitizer's idea of the stack half changed.
  static bool Switching();

  // After a call on the image stack was abandoned by a jump back to the
  // guard's frame at GuardFrame on the host's stack: the sanitizer is told
  // it is back there, and the abandoned frames on both stacks lose their
  // marks, which would make later frames there look damaged.
  static void Abandoned(uintptr_t GuardFrame);
};

}  // namespace sim
