// Host builds link the driver into the test or tool; every scenario must
// still start from a freshly loaded image.
#pragma once

namespace sim {

// Restores all driver-wide state to its image-load values: the driver's
// record (window table included) and the stored firmware table pointers.
void ResetLinkedDriver();

}  // namespace sim
