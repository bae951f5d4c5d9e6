// PCD tokens of the platform that the driver reads, shared by the driver and
// the simulated firmware that serves them.
#pragma once

#include "uefi/base_types.h"

// PCD token of the board name, a UTF-16 string, under the platform's name
// for it.
// NOLINTNEXTLINE(readability-identifier-naming)
constexpr UINTN BoardNameToken = 1;
