#include "pool_meter.h"

namespace bench {

namespace {
PoolMeter *gActiveMeter = nullptr;
}  // namespace

struct PoolMeterThunks {
  static EFI_STATUS EFIAPI AllocatePool(EFI_MEMORY_TYPE Type, UINTN Size, VOID **Buffer) {
    gActiveMeter->BytesAsked += Size;
    return gActiveMeter->Sim.Pool().Allocate(Type, Size, Buffer);
  }

  static EFI_STATUS EFIAPI FreePool(VOID *Buffer) { return gActiveMeter->Sim.Pool().Free(Buffer); }
};

PoolMeter::PoolMeter() {
  Sim.Activate();
  Sim.BootServices()->AllocatePool = &PoolMeterThunks::AllocatePool;
  Sim.BootServices()->FreePool = &PoolMeterThunks::FreePool;
  gActiveMeter = this;
}

PoolMeter::~PoolMeter() {
  if (gActiveMeter == this) {
    gActiveMeter = nullptr;
  }
}

}  // namespace bench
