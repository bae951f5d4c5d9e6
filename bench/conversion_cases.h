// The texts whose conversion the benchmarks and the instruction counts
// measure, with what each must build.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "devpath_text/node_kinds.h"
#include "uefi/device_path.h"

namespace bench {

struct NodeCase {
  const char16_t *Text;
  // What the text must build, so that a text that silently falls back to a
  // file path (or builds nothing) cannot pass for its keyword.
  uint8_t Type;
  uint8_t SubType;
  uint16_t Length;
};

// One everyday text per keyword, in row order, every parameter given.
inline constexpr NodeCase kKeywordCases[] = {
    {u"Path(1,1,0108)", 0x01, 0x01, 6},
    {u"HardwarePath(1,0108)", 0x01, 0x01, 6},
    {u"Pci(0x1F,0x2)", 0x01, 0x01, 6},
    {u"PcCard(0x1)", 0x01, 0x02, 5},
    {u"MemoryMapped(0xB,0xFED00000,0xFED003FF)", 0x01, 0x03, 24},
    {u"VenHw(0C9A4C8B-8F5D-4E2B-9D3A-6B1F2E7A5C40,0102)", 0x01, 0x04, 22},
    {u"Ctrl(0x1)", 0x01, 0x05, 8},
    {u"BMC(0x1,0xCA8)", 0x01, 0x06, 13},
    {u"AcpiPath(1,D041030A00000000)", 0x02, 0x01, 12},
    {u"Acpi(PNP0A03,0x0)", 0x02, 0x01, 12},
    {u"PciRoot(0x0)", 0x02, 0x01, 12},
    {u"PcieRoot(0x1)", 0x02, 0x01, 12},
    {u"Floppy(0x0)", 0x02, 0x01, 12},
    {u"Keyboard(0x0)", 0x02, 0x01, 12},
    {u"Serial(0x1)", 0x02, 0x01, 12},
    {u"ParallelPort(0x0)", 0x02, 0x01, 12},
    {u"AcpiEx(PNP0A03,PNP0A08,0x1,PCI0,PCIE,UID1)", 0x02, 0x02, 31},
    {u"AcpiExp(PNP0A03,PNP0A08,UID1)", 0x02, 0x02, 23},
    {u"AcpiAdr(0x80010100,0x80010200)", 0x02, 0x03, 12},
    {u"Msg(5,0102)", 0x03, 0x05, 6},
    {u"Ata(Primary,Master,0x0)", 0x03, 0x01, 8},
    {u"Scsi(0x0,0x1)", 0x03, 0x02, 8},
    {u"Fibre(0x5000C5001234ABCD,0x0)", 0x03, 0x03, 24},
    {u"FibreEx(0x5000C5001234ABCD,0x0)", 0x03, 0x15, 24},
    {u"I1394(0x0123456789ABCDEF)", 0x03, 0x04, 16},
    {u"USB(0x1,0x0)", 0x03, 0x05, 6},
    {u"I2O(0x1)", 0x03, 0x06, 8},
    {u"Infiniband(0x1,0C9A4C8B-8F5D-4E2B-9D3A-6B1F2E7A5C40,0x2,0x3,0x4)", 0x03, 0x09, 48},
    {u"VenMsg(0C9A4C8B-8F5D-4E2B-9D3A-6B1F2E7A5C40,0102)", 0x03, 0x0A, 22},
    {u"VenPcAnsi()", 0x03, 0x0A, 20},
    {u"VenVt100()", 0x03, 0x0A, 20},
    {u"VenVt100Plus()", 0x03, 0x0A, 20},
    {u"VenUtf8()", 0x03, 0x0A, 20},
    {u"UartFlowCtrl(Hardware)", 0x03, 0x0A, 24},
    {u"SAS(0x5000C5001234ABCD,0x0,0x1,SAS,External,Expanded,2,0x0)", 0x03, 0x0A, 44},
    {u"SasEx(0x5000C5001234ABCD,0x0,0x1,SATA,Internal,Direct,0)", 0x03, 0x16, 24},
    {u"NVMe(0x1,00-11-22-33-44-55-66-77)", 0x03, 0x17, 16},
    {u"UFS(0x0,0x1)", 0x03, 0x19, 6},
    {u"SD(0x0)", 0x03, 0x1A, 5},
    {u"eMMC(0x0)", 0x03, 0x1D, 5},
    {u"DebugPort()", 0x03, 0x0A, 20},
    {u"MAC(001122334455,0x1)", 0x03, 0x0B, 37},
    {u"IPv4(192.168.0.1,TCP,Static,192.168.0.2,192.168.0.254,255.255.255.0)", 0x03, 0x0C, 27},
    {u"IPv6(fe80::1,TCP,Static,fe80::2,64,fe80::fe)", 0x03, 0x0D, 60},
    {u"Uart(115200,8,N,1)", 0x03, 0x0E, 19},
    {u"UsbClass(0x0781,0x5581,0x08,0x06,0x50)", 0x03, 0x0F, 11},
    {u"UsbAudio(0x0D8C,0x0014,0x01,0x00)", 0x03, 0x0F, 11},
    {u"UsbCDCControl(0x0BDA,0x8153,0x06,0x00)", 0x03, 0x0F, 11},
    {u"UsbHID(0x046D,0xC52B,0x01,0x02)", 0x03, 0x0F, 11},
    {u"UsbImage(0x04A9,0x1746,0x01,0x01)", 0x03, 0x0F, 11},
    {u"UsbPrinter(0x03F0,0x0512,0x01,0x02)", 0x03, 0x0F, 11},
    {u"UsbMassStorage(0x0781,0x5581,0x06,0x50)", 0x03, 0x0F, 11},
    {u"UsbHub(0x05E3,0x0608,0x00,0x01)", 0x03, 0x0F, 11},
    {u"UsbCDCData(0x0BDA,0x8153,0x00,0x00)", 0x03, 0x0F, 11},
    {u"UsbSmartCard(0x058F,0x9540,0x00,0x00)", 0x03, 0x0F, 11},
    {u"UsbVideo(0x046D,0x0825,0x01,0x00)", 0x03, 0x0F, 11},
    {u"UsbDiagnostic(0x1234,0x5678,0x01,0x01)", 0x03, 0x0F, 11},
    {u"UsbWireless(0x0A12,0x0001,0x01,0x01)", 0x03, 0x0F, 11},
    {u"UsbDeviceFirmwareUpdate(0x1234,0x5678,0x01)", 0x03, 0x0F, 11},
    {u"UsbIrdaBridge(0x1234,0x5678,0x00)", 0x03, 0x0F, 11},
    {u"UsbTestAndMeasurement(0x1234,0x5678,0x01)", 0x03, 0x0F, 11},
    {u"UsbWwid(0x0781,0x5581,0x0,\"4C530001\")", 0x03, 0x10, 26},
    {u"Unit(0x0)", 0x03, 0x11, 5},
    {u"iSCSI(iqn.2001-04.com.example:storage,0x1,0x0,CRC32C,None,CHAP_UNI,TCP)", 0x03, 0x13, 50},
    {u"Vlan(0x10)", 0x03, 0x14, 6},
    {u"Dns(192.168.0.1,192.168.0.2)", 0x03, 0x1F, 37},
    {u"Uri(http://example.com/boot.efi)", 0x03, 0x18, 31},
    {u"Bluetooth(001122334455)", 0x03, 0x1B, 10},
    {u"Wi-Fi(HomeNetwork)", 0x03, 0x1C, 36},
    {u"BluetoothLE(001122334455,0x0)", 0x03, 0x1E, 11},
    {u"MediaPath(5,0102030405060708090A0B0C0D0E0F10)", 0x04, 0x05, 20},
    {u"HD(1,GPT,0C9A4C8B-8F5D-4E2B-9D3A-6B1F2E7A5C40,0x800,0x100000)", 0x04, 0x01, 42},
    {u"CDROM(0x1,0x800,0x1000)", 0x04, 0x02, 24},
    {u"VenMedia(0C9A4C8B-8F5D-4E2B-9D3A-6B1F2E7A5C40)", 0x04, 0x03, 20},
    {u"Media(0C9A4C8B-8F5D-4E2B-9D3A-6B1F2E7A5C40)", 0x04, 0x05, 20},
    {u"Fv(0C9A4C8B-8F5D-4E2B-9D3A-6B1F2E7A5C40)", 0x04, 0x07, 20},
    {u"FvFile(0C9A4C8B-8F5D-4E2B-9D3A-6B1F2E7A5C40)", 0x04, 0x06, 20},
    {u"Offset(0x1000,0x2000)", 0x04, 0x08, 24},
    {u"RamDisk(0x10000000,0x1FFFFFFF,0x0,0C9A4C8B-8F5D-4E2B-9D3A-6B1F2E7A5C40)", 0x04, 0x09, 38},
    {u"VirtualDisk(0x10000000,0x1FFFFFFF,0x0)", 0x04, 0x09, 38},
    {u"VirtualCD(0x10000000,0x1FFFFFFF,0x0)", 0x04, 0x09, 38},
    {u"PersistentVirtualDisk(0x10000000,0x1FFFFFFF,0x0)", 0x04, 0x09, 38},
    {u"PersistentVirtualCD(0x10000000,0x1FFFFFFF,0x0)", 0x04, 0x09, 38},
    {u"BbsPath(1,0100)", 0x05, 0x01, 6},
    {u"BBS(HD,Boot Disk,0x0)", 0x05, 0x01, 18},
    {u"Sata(0x0,0xFFFF,0x0)", 0x03, 0x12, 10},
};
static_assert(sizeof(kKeywordCases) / sizeof(kKeywordCases[0]) == kNodeKeywordCount,
              "one case per keyword");

// A text that names no keyword: it is a file path only once every keyword
// has been ruled out.
inline constexpr NodeCase kFilePathCase = {u"\\EFI\\BOOT\\BOOTX64.EFI", 0x04, 0x04, 48};

// True when each case's text opens with its row's keyword and "(", and the
// header it expects agrees with what its kind fixes.
constexpr bool CasesFollowTheRows() {
  for (UINTN Row = 0; Row < kNodeKeywordCount; Row++) {
    const std::u16string_view Text = kKeywordCases[Row].Text;
    const std::u16string_view Keyword = kNodeKeywords[Row];
    if (!Text.starts_with(Keyword) || Text.substr(Keyword.size(), 1) != u"(") {
      return false;
    }
    const NodeKindInfo Kind = kNodeKinds[Row];
    const NodeCase &Case = kKeywordCases[Row];
    if ((Kind.Type != 0 && Kind.Type != Case.Type) ||
        (Kind.SubType != 0 && Kind.SubType != Case.SubType) ||
        (Kind.Length != 0 && Kind.Length != Case.Length)) {
      return false;
    }
  }
  return true;
}
static_assert(CasesFollowTheRows());

// The name under which a case is reported: its keyword, or "FilePath".
std::string CaseName(const NodeCase &Case);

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

// The node counts of the path figures.
inline constexpr int64_t kPathNodeCounts[] = {1, 4, 16, 64, 256, 1024, 4096};

// The long paths, each of this many nodes or instances: the PCI path of
// PathText, one of 48-byte file path nodes, and one of two-node instances.
inline constexpr int64_t kLongPathCount = 16384;

// Count file path nodes of kFilePathCase's text, "/" between them.
std::u16string FilePathText(int64_t Count);

// 48 bytes per file path node, 4 of end node.
inline uint64_t FilePathSize(int64_t Count) {
  return 48 * static_cast<uint64_t>(Count) + 4;
}

// Count instances of "PciRoot(0x0)/Pci(0x1,0x0)", "," between them.
std::u16string InstancesText(int64_t Count);

// 18 bytes of nodes and 4 of end node (of the instance, or of the path) per
// instance.
inline uint64_t InstancesSize(int64_t Count) {
  return 22 * static_cast<uint64_t>(Count);
}

}  // namespace bench
