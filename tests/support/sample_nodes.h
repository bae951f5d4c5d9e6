// Nodes that the path suites write their expectations with, worked out from
// the node layouts by hand: the two end nodes, the root bridges 0 and 1, and
// the PCI function 8.1 of the driver's device.
#pragma once

#include "test_bytes.h"

inline const ByteVector kEnd = HexBytes("7F FF 04 00");
inline const ByteVector kEndInstance = HexBytes("7F 01 04 00");
inline const ByteVector kPciRoot0 = HexBytes("02 01 0C 00 D0 41 03 0A 00 00 00 00");
inline const ByteVector kPciRoot1 = HexBytes("02 01 0C 00 D0 41 03 0A 01 00 00 00");
inline const ByteVector kPci81 = HexBytes("01 01 06 00 01 08");
