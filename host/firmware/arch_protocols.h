// The DXE architectural protocols that the simulated firmware's services
// rest on (the RestsOn column of services.inc). On a board, early drivers
// install them as they make the services work; here the services work from
// the start, so the firmware installs them as it is prepared, and a driver's
// dependency expression finds them as it would on the board.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

#include "uefi/uefi.h"

namespace sim {

struct ServedArchProtocol {
  std::string_view Name;  // as known_protocols.inc names it
  EFI_GUID Guid;
};

// Each protocol once, in the order in which services.inc first names it.
std::span<const ServedArchProtocol> ServedArchProtocols();

// EFI_CPU_ARCH_PROTOCOL (PI volume 2, "CPU Architectural Protocol"): eight
// members, the number of timers and the DMA buffer alignment. The services
// resting on it (TPL changes, memory space attributes) are the firmware's
// own, so it serves none of the members: each answers EFI_UNSUPPORTED.
struct CpuArchInterface {
  using Member = EFI_STATUS(EFIAPI *)();
  Member FlushDataCache;
  Member EnableInterrupt;
  Member DisableInterrupt;
  Member GetInterruptState;
  Member Init;
  Member RegisterInterruptHandler;
  Member GetTimerValue;
  Member SetMemoryAttributes;
  UINT32 NumberOfTimers;
  UINT32 DmaBufferAlignment;

  CpuArchInterface();
};

static_assert(offsetof(CpuArchInterface, FlushDataCache) == 0);
static_assert(offsetof(CpuArchInterface, EnableInterrupt) == 8);
static_assert(offsetof(CpuArchInterface, DisableInterrupt) == 16);
static_assert(offsetof(CpuArchInterface, GetInterruptState) == 24);
static_assert(offsetof(CpuArchInterface, Init) == 32);
static_assert(offsetof(CpuArchInterface, RegisterInterruptHandler) == 40);
static_assert(offsetof(CpuArchInterface, GetTimerValue) == 48);
static_assert(offsetof(CpuArchInterface, SetMemoryAttributes) == 56);
static_assert(offsetof(CpuArchInterface, NumberOfTimers) == 64);
static_assert(offsetof(CpuArchInterface, DmaBufferAlignment) == 68);
static_assert(sizeof(CpuArchInterface) == 72);

}  // namespace sim
