// Runs a call into a loaded image's code with the image's misbehaviour
// caught: a fault that no page trap resumes (SIGSEGV), SIGBUS, SIGILL,
// SIGFPE and SIGTRAP, and a run longer than the time limit. The call runs on
// a stack of its own (image_stack.h), so an overrun of it either way faults
// before it reaches the host's. The handler runs on an alternate signal
// stack, so a call that has exhausted or lost its stack is caught too, and
// jumps straight back to the guard
// (siglongjmp): whatever the image, or the firmware it had called, was in
// the middle of is abandoned there, pool blocks and firmware state included.
//
// Only a guarded call is watched: outside one the handlers are not
// installed, and a fault of the host ends the process as it would without
// the guard.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>

namespace sim {

// Where and why a guarded call was stopped.
struct ImageStop {
  enum class Cause {
    Fault,    // a fault signal
    Timeout,  // the call ran past the time limit
  };
  Cause What = Cause::Fault;
  int Signal = 0;            // the fault signal
  uint64_t Instruction = 0;  // the faulting instruction, or where the call was stopped
  uint64_t Access = 0;       // SIGSEGV and SIGBUS: the address that was accessed
};

class ImageGuard {
 public:
  // Processor time a guarded call may take: the default, and a limit that
  // stays until changed (dxe-sim --image-timeout).
  static constexpr std::chrono::milliseconds kDefaultTimeLimit{5000};
  static void SetTimeLimit(std::chrono::microseconds Limit);
  static std::chrono::microseconds TimeLimit();

  // Runs Call, which enters the image mapped at [ImageStart, ImageStart +
  // ImageLength); none when it returned, else where it was stopped. Once
  // over its time, a call is stopped as soon as the image's own code is
  // running, or a second later wherever it is, so that host code the image
  // called is given the chance to return first. A call made while another
  // is guarded runs under that one's watch, on the stack it is on.
  static std::optional<ImageStop> Run(uintptr_t ImageStart, size_t ImageLength,
                                      const std::function<void()> &Call);
};

}  // namespace sim
