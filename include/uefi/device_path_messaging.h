// Node records of the messaging device path nodes (type 3; UEFI 2.x,
// "Messaging Device Path"): the converter builds them and the host decoder
// reads them. Multi-byte fields are byte arrays, so a record may sit at any
// address and has no padding.
#pragma once

#include <stddef.h>

#include "uefi/base_types.h"
#include "uefi/device_path.h"

// Storage and bus nodes.

struct ATAPI_DEVICE_PATH {
  // The header takes the first 4 bytes, so the first field of a record starts at offset 4. Here
  // two single bytes and a 16-bit LUN fill offsets 4 to 7, giving the 8-byte node.
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT8 PrimarySecondary;
  UINT8 SlaveMaster;
  // Kept as two bytes, low byte first as device path nodes store numbers: LUN 0x0102 is 02 01.
  // Assemble the value from the bytes instead of casting to a 16-bit pointer, because the record
  // may sit at an odd address.
  UINT8 Lun[2];
};
static_assert(offsetof(ATAPI_DEVICE_PATH, PrimarySecondary) == 4);
static_assert(offsetof(ATAPI_DEVICE_PATH, SlaveMaster) == 5);
static_assert(offsetof(ATAPI_DEVICE_PATH, Lun) == 6);
static_assert(sizeof(ATAPI_DEVICE_PATH) == 8);

// Has the same 8-byte size as ATAPI_DEVICE_PATH, but offsets 4 and 5 form one 16-bit target here
// instead of two separate bytes. The size can't tell the two apart, so the header's subtype must
// select the record.
struct SCSI_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT8 Target[2];
  UINT8 Lun[2];
};
static_assert(offsetof(SCSI_DEVICE_PATH, Target) == 4);
static_assert(offsetof(SCSI_DEVICE_PATH, Lun) == 6);
static_assert(sizeof(SCSI_DEVICE_PATH) == 8);

// One layout serves two node kinds, through the alias below. Code that reads or writes the name
// and the LUN has to take the byte order from the node's subtype, since the C++ type is the same
// for both.
struct FIBRECHANNEL_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  // These 4 bytes belong to the node format and are not compiler padding. Dropping them would move
  // WorldWideName from offset 8 to 4 and shorten the node to 20 bytes.
  UINT8 Reserved[4];
  UINT8 WorldWideName[8];
  UINT8 Lun[8];
};
static_assert(offsetof(FIBRECHANNEL_DEVICE_PATH, Reserved) == 4);
static_assert(offsetof(FIBRECHANNEL_DEVICE_PATH, WorldWideName) == 8);
static_assert(offsetof(FIBRECHANNEL_DEVICE_PATH, Lun) == 16);
static_assert(sizeof(FIBRECHANNEL_DEVICE_PATH) == 24);

// The same fields as FIBRECHANNEL_DEVICE_PATH, most significant byte first.
using FIBRECHANNELEX_DEVICE_PATH = FIBRECHANNEL_DEVICE_PATH;

struct F1394_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT8 Reserved[4];
  // Only 8 bytes long, so despite its name this is no EFI_GUID and must not be handed to
  // GuidEqual, which would read 16.
  UINT8 Guid[8];
};
static_assert(offsetof(F1394_DEVICE_PATH, Reserved) == 4);
static_assert(offsetof(F1394_DEVICE_PATH, Guid) == 8);
static_assert(sizeof(F1394_DEVICE_PATH) == 16);

// At 6 bytes, this node leaves whatever follows it off a 4-byte boundary. In a packed path the
// next header then starts 6 bytes on, which is why the records hold nothing that needs alignment.
struct USB_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT8 ParentPortNumber;
  UINT8 InterfaceNumber;
};
static_assert(offsetof(USB_DEVICE_PATH, ParentPortNumber) == 4);
static_assert(offsetof(USB_DEVICE_PATH, InterfaceNumber) == 5);
static_assert(sizeof(USB_DEVICE_PATH) == 6);

struct I2O_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT8 Tid[4];
};
static_assert(offsetof(I2O_DEVICE_PATH, Tid) == 4);
static_assert(sizeof(I2O_DEVICE_PATH) == 8);

// The 4-byte flags bring the 16-byte PortGid to offset 8 and the three 8-byte identifiers to 24,
// 32 and 40. The sum is 4 + 4 + 16 + 3 * 8 = 48 bytes.
struct INFINIBAND_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT8 ResourceFlags[4];
  UINT8 PortGid[16];
  UINT8 ServiceId[8];
  UINT8 TargetPortId[8];
  UINT8 DeviceId[8];
};
static_assert(offsetof(INFINIBAND_DEVICE_PATH, ResourceFlags) == 4);
static_assert(offsetof(INFINIBAND_DEVICE_PATH, PortGid) == 8);
static_assert(offsetof(INFINIBAND_DEVICE_PATH, ServiceId) == 24);
static_assert(offsetof(INFINIBAND_DEVICE_PATH, TargetPortId) == 32);
static_assert(offsetof(INFINIBAND_DEVICE_PATH, DeviceId) == 40);
static_assert(sizeof(INFINIBAND_DEVICE_PATH) == 48);

// The vendor-defined messaging node that carries a SAS device.
struct SAS_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  // Tells this node apart from other vendor-defined messaging nodes, which share its type and
  // subtype. Compare it before reading anything after offset 20, because the data that follows
  // depends on the GUID.
  UINT8 VendorGuid[16];
  UINT8 Reserved[4];
  UINT8 SasAddress[8];
  UINT8 Lun[8];
  UINT8 DeviceTopology[2];
  UINT8 RelativeTargetPort[2];
};
static_assert(offsetof(SAS_DEVICE_PATH, VendorGuid) == 4);
static_assert(offsetof(SAS_DEVICE_PATH, Reserved) == 20);
static_assert(offsetof(SAS_DEVICE_PATH, SasAddress) == 24);
static_assert(offsetof(SAS_DEVICE_PATH, Lun) == 32);
static_assert(offsetof(SAS_DEVICE_PATH, DeviceTopology) == 40);
static_assert(offsetof(SAS_DEVICE_PATH, RelativeTargetPort) == 42);
static_assert(sizeof(SAS_DEVICE_PATH) == 44);

// Carries the same four SAS fields as SAS_DEVICE_PATH without the GUID and the reserved bytes.
// SasAddress therefore sits at 4 instead of 24, and the record is 16 + 4 = 20 bytes shorter; the
// two can't be cast to each other.
struct SASEX_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT8 SasAddress[8];
  UINT8 Lun[8];
  UINT8 DeviceTopology[2];
  UINT8 RelativeTargetPort[2];
};
static_assert(offsetof(SASEX_DEVICE_PATH, SasAddress) == 4);
static_assert(offsetof(SASEX_DEVICE_PATH, Lun) == 12);
static_assert(offsetof(SASEX_DEVICE_PATH, DeviceTopology) == 20);
static_assert(offsetof(SASEX_DEVICE_PATH, RelativeTargetPort) == 22);
static_assert(sizeof(SASEX_DEVICE_PATH) == 24);

// The 4-byte NamespaceId ends at offset 8, where Eui64 starts, so no reserved field is needed
// between them.
struct NVME_NAMESPACE_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT8 NamespaceId[4];
  UINT8 Eui64[8];
};
static_assert(offsetof(NVME_NAMESPACE_DEVICE_PATH, NamespaceId) == 4);
static_assert(offsetof(NVME_NAMESPACE_DEVICE_PATH, Eui64) == 8);
static_assert(sizeof(NVME_NAMESPACE_DEVICE_PATH) == 16);

struct UFS_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT8 TargetId;
  // One byte here, while the ATAPI, SCSI and SATA records use two and the Fibre Channel and SAS
  // ones use eight. Code shared between nodes must take the width from the record.
  UINT8 Lun;
};
static_assert(offsetof(UFS_DEVICE_PATH, TargetId) == 4);
static_assert(offsetof(UFS_DEVICE_PATH, Lun) == 5);
static_assert(sizeof(UFS_DEVICE_PATH) == 6);

// A 5-byte node, so a node placed right after it starts at an odd distance from this one.
struct SD_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT8 SlotNumber;
};
static_assert(offsetof(SD_DEVICE_PATH, SlotNumber) == 4);
static_assert(sizeof(SD_DEVICE_PATH) == 5);

// Identical in shape to SD_DEVICE_PATH but a distinct type, so overloads can tell them apart. In
// the raw bytes only the header's subtype does.
struct EMMC_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT8 SlotNumber;
};
static_assert(offsetof(EMMC_DEVICE_PATH, SlotNumber) == 4);
static_assert(sizeof(EMMC_DEVICE_PATH) == 5);

// Three 16-bit numbers follow the header with no gap: 4 + 3 * 2 = 10 bytes.
struct SATA_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT8 HbaPortNumber[2];
  UINT8 PortMultiplierPortNumber[2];
  UINT8 Lun[2];
};
static_assert(offsetof(SATA_DEVICE_PATH, HbaPortNumber) == 4);
static_assert(offsetof(SATA_DEVICE_PATH, PortMultiplierPortNumber) == 6);
static_assert(offsetof(SATA_DEVICE_PATH, Lun) == 8);
static_assert(sizeof(SATA_DEVICE_PATH) == 10);

// Serial, USB and logical unit nodes.

struct UART_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT8 Reserved[4];
  // Eight bytes, low byte first: 115200 is 0x1C200 and is stored as 00 C2 01 00 00 00 00 00. A
  // UINT64 member would give the struct 8-byte alignment and round its size from 19 up to 24,
  // which would no longer match the node.
  UINT8 BaudRate[8];
  UINT8 DataBits;
  UINT8 Parity;
  UINT8 StopBits;
};
static_assert(offsetof(UART_DEVICE_PATH, Reserved) == 4);
static_assert(offsetof(UART_DEVICE_PATH, BaudRate) == 8);
static_assert(offsetof(UART_DEVICE_PATH, DataBits) == 16);
static_assert(offsetof(UART_DEVICE_PATH, Parity) == 17);
static_assert(offsetof(UART_DEVICE_PATH, StopBits) == 18);
static_assert(sizeof(UART_DEVICE_PATH) == 19);

// Vendor-defined messaging node of the UART flow control GUID.
struct UART_FLOW_CONTROL_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  // Sits at offset 4, just as VendorGuid does in SAS_DEVICE_PATH. A reader can therefore compare
  // the GUID at that one place first and then pick the record for the rest of the node.
  UINT8 Guid[16];
  UINT8 FlowControlMap[4];
};
static_assert(offsetof(UART_FLOW_CONTROL_DEVICE_PATH, Guid) == 4);
static_assert(offsetof(UART_FLOW_CONTROL_DEVICE_PATH, FlowControlMap) == 20);
static_assert(sizeof(UART_FLOW_CONTROL_DEVICE_PATH) == 24);

// Two 16-bit identifiers and three single bytes make 4 + 4 + 3 = 11 bytes, an odd size that holds
// only because no member needs alignment.
struct USB_CLASS_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT8 VendorId[2];
  UINT8 ProductId[2];
  UINT8 DeviceClass;
  UINT8 DeviceSubClass;
  UINT8 DeviceProtocol;
};
static_assert(offsetof(USB_CLASS_DEVICE_PATH, VendorId) == 4);
static_assert(offsetof(USB_CLASS_DEVICE_PATH, ProductId) == 6);
static_assert(offsetof(USB_CLASS_DEVICE_PATH, DeviceClass) == 8);
static_assert(offsetof(USB_CLASS_DEVICE_PATH, DeviceSubClass) == 9);
static_assert(offsetof(USB_CLASS_DEVICE_PATH, DeviceProtocol) == 10);
static_assert(sizeof(USB_CLASS_DEVICE_PATH) == 11);

// USB WWID node; the UTF-16 serial number follows the fixed part, and the
// node's Length is all that delimits it.
struct USB_WWID_DEVICE_PATH {
  // The serial number takes Length - 10 bytes, or half as many UTF-16 units: a Length of 30 leaves
  // 20 bytes, which is 10 units. Check that Length is at least 10 before subtracting, or an
  // unsigned result wraps to a huge count.
  EFI_DEVICE_PATH_PROTOCOL Header;
  // Two bytes wide here, but a single byte in USB_DEVICE_PATH.
  UINT8 InterfaceNumber[2];
  UINT8 VendorId[2];
  UINT8 ProductId[2];
};
static_assert(offsetof(USB_WWID_DEVICE_PATH, InterfaceNumber) == 4);
static_assert(offsetof(USB_WWID_DEVICE_PATH, VendorId) == 6);
static_assert(offsetof(USB_WWID_DEVICE_PATH, ProductId) == 8);
static_assert(sizeof(USB_WWID_DEVICE_PATH) == 10);

struct DEVICE_LOGICAL_UNIT_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT8 Lun;
};
static_assert(offsetof(DEVICE_LOGICAL_UNIT_DEVICE_PATH, Lun) == 4);
static_assert(sizeof(DEVICE_LOGICAL_UNIT_DEVICE_PATH) == 5);

// Network nodes.

struct MAC_ADDR_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  // A fixed 32-byte area whatever the address length. An Ethernet address uses the first 6 bytes,
  // and IfType still comes after the whole area, at offset 36.
  UINT8 MacAddress[32];
  UINT8 IfType;
};
static_assert(offsetof(MAC_ADDR_DEVICE_PATH, MacAddress) == 4);
static_assert(offsetof(MAC_ADDR_DEVICE_PATH, IfType) == 36);
static_assert(sizeof(MAC_ADDR_DEVICE_PATH) == 37);

// Address fields hold their bytes in network order, while ports and the protocol number are
// little-endian: port 80 is stored as 50 00. The single StaticIpAddress byte puts the gateway and
// the mask at the odd offsets 19 and 23.
struct IPv4_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT8 LocalIpAddress[4];
  UINT8 RemoteIpAddress[4];
  UINT8 LocalPort[2];
  UINT8 RemotePort[2];
  UINT8 Protocol[2];
  UINT8 StaticIpAddress;
  // From here on the fields lie beyond offset 19. They may be read only when the node's Length
  // covers them, and a full record has a Length of 27.
  UINT8 GatewayIpAddress[4];
  UINT8 SubnetMask[4];
};
static_assert(offsetof(IPv4_DEVICE_PATH, LocalIpAddress) == 4);
static_assert(offsetof(IPv4_DEVICE_PATH, RemoteIpAddress) == 8);
static_assert(offsetof(IPv4_DEVICE_PATH, LocalPort) == 12);
static_assert(offsetof(IPv4_DEVICE_PATH, RemotePort) == 14);
static_assert(offsetof(IPv4_DEVICE_PATH, Protocol) == 16);
static_assert(offsetof(IPv4_DEVICE_PATH, StaticIpAddress) == 18);
static_assert(offsetof(IPv4_DEVICE_PATH, GatewayIpAddress) == 19);
static_assert(offsetof(IPv4_DEVICE_PATH, SubnetMask) == 23);
static_assert(sizeof(IPv4_DEVICE_PATH) == 27);

// Not a widened IPv4 record: the network is given by a one-byte prefix length instead of a mask,
// and that byte comes before the gateway. The two 16-byte addresses move the ports to 4 + 32 = 36.
struct IPv6_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT8 LocalIpAddress[16];
  UINT8 RemoteIpAddress[16];
  UINT8 LocalPort[2];
  UINT8 RemotePort[2];
  UINT8 Protocol[2];
  // Takes one of the kIpv6Origin values below. It isn't a yes/no flag like StaticIpAddress in the
  // IPv4 record; here zero is the static case.
  UINT8 IpAddressOrigin;
  UINT8 PrefixLength;
  UINT8 GatewayIpAddress[16];
};
static_assert(offsetof(IPv6_DEVICE_PATH, LocalIpAddress) == 4);
static_assert(offsetof(IPv6_DEVICE_PATH, RemoteIpAddress) == 20);
static_assert(offsetof(IPv6_DEVICE_PATH, LocalPort) == 36);
static_assert(offsetof(IPv6_DEVICE_PATH, RemotePort) == 38);
static_assert(offsetof(IPv6_DEVICE_PATH, Protocol) == 40);
static_assert(offsetof(IPv6_DEVICE_PATH, IpAddressOrigin) == 42);
static_assert(offsetof(IPv6_DEVICE_PATH, PrefixLength) == 43);
static_assert(offsetof(IPv6_DEVICE_PATH, GatewayIpAddress) == 44);
static_assert(sizeof(IPv6_DEVICE_PATH) == 60);

// IPv6 address origins.
constexpr UINT8 kIpv6OriginStatic = 0;
// The address was formed by stateless autoconfiguration.
constexpr UINT8 kIpv6OriginStateless = 1;
// The address was assigned through stateful configuration, as by DHCPv6.
constexpr UINT8 kIpv6OriginStateful = 2;

struct VLAN_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  // A VLAN ID has 12 bits, so it fits these two bytes with room to spare.
  UINT8 VlanId[2];
};
static_assert(offsetof(VLAN_DEVICE_PATH, VlanId) == 4);
static_assert(sizeof(VLAN_DEVICE_PATH) == 6);

// Fixed part; the 8-bit target name and its zero byte follow.
struct ISCSI_DEVICE_PATH {
  // The target name starts at offset 18. Length counts the fixed part, the name and its zero byte,
  // so a name of 10 characters gives 18 + 10 + 1 = 29.
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT8 NetworkProtocol[2];
  // A combination of the kIscsi bits below, low byte first.
  UINT8 LoginOption[2];
  UINT8 Lun[8];
  UINT8 TargetPortalGroupTag[2];
};
static_assert(offsetof(ISCSI_DEVICE_PATH, NetworkProtocol) == 4);
static_assert(offsetof(ISCSI_DEVICE_PATH, LoginOption) == 6);
static_assert(offsetof(ISCSI_DEVICE_PATH, Lun) == 8);
static_assert(offsetof(ISCSI_DEVICE_PATH, TargetPortalGroupTag) == 16);
static_assert(sizeof(ISCSI_DEVICE_PATH) == 18);

// iSCSI login option bits: CRC32C digests of the header and the data, no
// authentication, one-way CHAP (both authentication bits clear: mutual
// CHAP).
constexpr UINT16 kIscsiHeaderDigestCrc32c = 0x0002;
// Independent of the header digest bit, so the two may be combined. Both digests without
// authentication give 0x0002 | 0x0008 | 0x0800 = 0x080A, stored as 0A 08.
constexpr UINT16 kIscsiDataDigestCrc32c = 0x0008;
// Must be set explicitly: a login option of 0 means no digests but mutual CHAP, not an absence of
// authentication.
constexpr UINT16 kIscsiAuthenticationNone = 0x0800;
// Counts only when CHAP is in use, that is, when kIscsiAuthenticationNone is clear.
constexpr UINT16 kIscsiChapOneWay = 0x1000;

// The URI's 8-bit characters follow the header, without a terminator.
struct URI_DEVICE_PATH {
  // The URI has Length - 4 characters, so a Length of 4 is an empty URI. String functions that
  // look for a zero byte would run on into the next node.
  EFI_DEVICE_PATH_PROTOCOL Header;
};
static_assert(sizeof(URI_DEVICE_PATH) == 4);

struct WIFI_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  // Always occupies 32 bytes. An SSID of the full 32 leaves no room for a terminator, so a reader
  // has to stop at 32 even if no zero byte was found.
  UINT8 SSId[32];
};
static_assert(offsetof(WIFI_DEVICE_PATH, SSId) == 4);
static_assert(sizeof(WIFI_DEVICE_PATH) == 36);

struct BLUETOOTH_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT8 BD_ADDR[6];
};
static_assert(offsetof(BLUETOOTH_DEVICE_PATH, BD_ADDR) == 4);
static_assert(sizeof(BLUETOOTH_DEVICE_PATH) == 10);

struct BLUETOOTH_LE_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  // The same 6-byte field as BD_ADDR in the classic Bluetooth record, followed here by a type byte
  // at offset 10 that is needed to interpret the address.
  UINT8 Address[6];
  UINT8 AddressType;
};
static_assert(offsetof(BLUETOOTH_LE_DEVICE_PATH, Address) == 4);
static_assert(offsetof(BLUETOOTH_LE_DEVICE_PATH, AddressType) == 10);
static_assert(sizeof(BLUETOOTH_LE_DEVICE_PATH) == 11);

// Fixed part; one 16-byte address slot per server follows.
struct DNS_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  // One flag for the whole list, so a node can't mix address families. The number of servers is
  // (Length - 5) / 16: a Length of 37 means two slots. IPv4 entries take full 16-byte slots too,
  // so the step doesn't depend on this flag.
  UINT8 IsIPv6;
};
static_assert(offsetof(DNS_DEVICE_PATH, IsIPv6) == 4);
static_assert(sizeof(DNS_DEVICE_PATH) == 5);

// One server address of a DNS node: an IPv4 address takes the first 4 bytes.
typedef UINT8 DnsServerSlot[16];
