// What one boot on "Quenlar" with the device list consumer installed must
// have done, so that a figure is never taken from a boot that went wrong.
#pragma once

#include <string>

#include "host/scenario/scenario.h"

namespace bench {

// Empty when the boot published the board's one device and left no misuse
// behind; otherwise what went wrong.
std::string CheckQuenlarBoot(const sim::Scenario &Boot);

}  // namespace bench
