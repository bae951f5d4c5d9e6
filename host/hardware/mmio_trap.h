// Trapped MMIO for the loaded PE image. The image performs real 32-bit
// accesses to the PCI Express configuration window; while a trap is armed,
// the page at 0xF0000000 is mapped inaccessible and claimed as a page trap;
// a fault on it is decoded as a move, forwarded to the simulated MMIO bus,
// and the image resumes after the move.
//
// Only the move forms that a compiler emits for an aligned volatile 32-bit
// access are emulated; any other instruction touching the page is left to
// fault as it would without the trap, so an unexpected form fails loudly.
#pragma once

#include <cstdint>
#include <memory>

#include "host/hardware/mmio_move.h"
#include "host/hardware/page_trap.h"
#include "host/hardware/sim_mmio_bus.h"
#include "host/pi/expected.h"

namespace sim {

class MmioTrap {
 public:
  static constexpr uint64_t kWindowBase = 0xF0000000;
  static constexpr uint64_t kWindowSize = 0x1000;

  // Maps the window page inaccessible and claims it. An error (at offset 0:
  // arming reads no input) when the page cannot be mapped or claimed, or
  // another trap is armed (there is one window, so one trap at a time).
  static pi::Expected<std::unique_ptr<MmioTrap>> Arm(SimMmioBus &Bus);

  MmioTrap(const MmioTrap &) = delete;
  MmioTrap &operator=(const MmioTrap &) = delete;
  // Gives the claim back and releases the page.
  ~MmioTrap();

  // Accesses forwarded to the bus since the trap was armed.
  uint64_t TrappedAccesses() const { return Count; }

 private:
  MmioTrap(SimMmioBus &Target, bool ReplacedMapping) : Bus(Target), Replaced(ReplacedMapping) {}

  static PageTrap::Outcome OnFault(void *Owner, uintptr_t Address, ucontext_t &Context);

  SimMmioBus &Bus;
  bool Replaced;  // the page was part of another reservation before
  uint64_t Count = 0;
  std::unique_ptr<PageTrap> Claim;
};

}  // namespace sim
