#include "pool_meter.h"

namespace bench {

PoolMeter::PoolMeter() {
  Sim.Activate();
}

}  // namespace bench
