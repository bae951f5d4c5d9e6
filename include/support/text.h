// Plain UTF-16 string helpers shared by the converter and the driver.
#pragma once

#include "uefi/base_types.h"

// Number of characters before the terminator.
UINT64 TextLength(CONST CHAR16 *Text);

// Exact equality: same length, same code units in order; no folding or
// trimming. Two null texts are equal; null never equals a non-null text.
BOOLEAN TextEqual(CONST CHAR16 *A, CONST CHAR16 *B);
