/*
 * Overwrites the driver's globals in place; nothing the old values point to is released here.
 */
#include "host/scenario/driver_reset.h"

#include "driver/driver_state.h"
#include "support/firmware_tables.h"

namespace sim {

void ResetLinkedDriver() {
  gSbDriver = kInitialDriverState;
  gSystemTable = nullptr;
  gBootServices = nullptr;
  gRuntimeServices = nullptr;
}

}  // namespace sim
