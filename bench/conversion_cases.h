// The texts whose conversion the benchmarks and the instruction counts
// measure, with what each must build.
#pragma once

#include <cstdint>
#include <string>

#include "uefi/device_path.h"

namespace bench {

struct NodeCase {
  const char *Class;
  const char16_t *Text;
  // What the text must build, so that a text that silently falls back to a
  // file path (or builds nothing) cannot pass for its class.
  uint8_t Type;
  uint8_t SubType;
  uint16_t Length;
};

// One everyday text per node class. The keyword's row in the node table
// sets how many rows are compared before the builder runs: "Sata" is the
// last row, and a file path is only known after every row.
inline constexpr NodeCase kNodeCases[] = {
    {"Hardware/Pci", u"Pci(0x1F,0x2)", 0x01, 0x01, 6},
    {"Acpi/PciRoot", u"PciRoot(0x0)", 0x02, 0x01, 12},
    {"Storage/Sata", u"Sata(0x0,0xFFFF,0x0)", 0x03, 0x12, 10},
    {"Network/IPv4", u"IPv4(192.168.0.1,TCP,Static,192.168.0.2)", 0x03, 0x0C, 27},
    {"SerialUsb/Uart", u"Uart(115200,8,N,1)", 0x03, 0x0E, 19},
    {"SerialUsb/UsbClass", u"UsbClass(0x0781,0x5581,0x08,0x06,0x50)", 0x03, 0x0F, 11},
    {"Media/HD", u"HD(1,GPT,0C9A4C8B-8F5D-4E2B-9D3A-6B1F2E7A5C40,0x800,0x100000)", 0x04, 0x01, 42},
    {"Bbs/BBS", u"BBS(HD,USB,0x0)", 0x05, 0x01, 12},
    {"FilePath/fallback", u"\\EFI\\BOOT\\BOOTX64.EFI", 0x04, 0x04, 48},
};

// The checks read the bytes themselves rather than call the device path
// toolkit, so that an instruction count of a conversion counts only the
// conversion.

// True when Node is the node that Case must build.
bool BuildsItsNode(const NodeCase &Case, const EFI_DEVICE_PATH_PROTOCOL *Node);

// Bytes up to and including the first end-of-entire-path node; 0 for null.
uint64_t WalkedPathSize(const EFI_DEVICE_PATH_PROTOCOL *Path);

// A path of NodeCount nodes: the board's root bridge, then PCI nodes.
std::u16string PathText(int64_t NodeCount);

// 12 bytes of ACPI node, 6 per PCI node, 4 of end node.
inline uint64_t PathSize(int64_t NodeCount) {
  return 12 + 6 * static_cast<uint64_t>(NodeCount - 1) + 4;
}

}  // namespace bench
