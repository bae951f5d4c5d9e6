// The southbridge's MMIO windows as the driver claims them, written from its
// window table: in processing order (window 8 before 9), with the
// capabilities each is added with and the attributes it is given.
#pragma once

#include <cstdint>

constexpr uint64_t kUc = 0x1;
constexpr uint64_t kRuntimeUc = 0x8000000000000001;
constexpr uint64_t kCapabilities = 0x800000000000100D;

struct Window {
  uint64_t Base;
  uint64_t Length;
};

constexpr Window kWindows[12] = {
    {0xFEDC2000, 0x5000}, {0xFEDC7000, 0x1000}, {0xFEDC8000, 0x1000}, {0xFEDC9000, 0x1000},
    {0xFEDCA000, 0x1000}, {0xFEDCB000, 0x1000}, {0xFEDCC000, 0x1000}, {0xFEDCE000, 0x1000},
    {0xFEDCD000, 0x1000}, {0xFEDCF000, 0x1000}, {0xFEDD4000, 0x1000}, {0xFEDD5000, 0x1000},
};
