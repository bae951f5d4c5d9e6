#include "pool_meter.h"

namespace bench {

namespace {
PoolMeter *gActiveMeter = nullptr;
}  // namespace

struct PoolMeterThunks {
  static EFI_STATUS EFIAPI AllocatePool(EFI_MEMORY_TYPE Type, UINTN Size, VOID **Buffer) {
    PoolMeter *Meter = gActiveMeter;
    Meter->BytesAsked += Size;
    return Meter->SimAllocatePool(Type, Size, Buffer);
  }
};

PoolMeter::PoolMeter() {
  Sim.Activate();
  SimAllocatePool = Sim.BootServices()->AllocatePool;
  Sim.BootServices()->AllocatePool = &PoolMeterThunks::AllocatePool;
  gActiveMeter = this;
}

PoolMeter::~PoolMeter() {
  if (gActiveMeter == this) {
    gActiveMeter = nullptr;
  }
}

PoolMeter *PoolMeter::Active() {
  return gActiveMeter;
}

}  // namespace bench
