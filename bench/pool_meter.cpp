#include "pool_meter.h"

namespace bench {

PoolMeter::PoolMeter(Placement Where) {
  if (Where == Placement::Fixed) {
    Sim.Pool().KeepBlocksApart();
  }
  Sim.Activate();
}

}  // namespace bench
