// Network messaging nodes (UEFI 2.x, "Messaging Device Path"). Addresses are
// byte strings in network order, as the address parsers give them; a text
// that does not parse leaves its field zero while the other fields are filled.
#include <stddef.h>

#include "devpath_text/node_builders.h"
#include "support/address_text.h"
#include "support/device_path.h"
#include "support/memory.h"
#include "support/text.h"
#include "support/text_number.h"
#include "support/unaligned.h"

namespace {

// Node records. Multi-byte fields are byte arrays: nodes are packed without
// alignment, and the arrays keep every record free of padding.

struct MacNode {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT8 MacAddress[32];
  UINT8 IfType;
};
static_assert(offsetof(MacNode, MacAddress) == 4);
static_assert(offsetof(MacNode, IfType) == 36);
static_assert(sizeof(MacNode) == 37);

struct Ipv4Node {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT8 LocalIpAddress[4];
  UINT8 RemoteIpAddress[4];
  UINT8 LocalPort[2];
  UINT8 RemotePort[2];
  UINT8 Protocol[2];
  UINT8 StaticIpAddress;
  UINT8 GatewayIpAddress[4];
  UINT8 SubnetMask[4];
};
static_assert(offsetof(Ipv4Node, LocalIpAddress) == 4);
static_assert(offsetof(Ipv4Node, RemoteIpAddress) == 8);
static_assert(offsetof(Ipv4Node, LocalPort) == 12);
static_assert(offsetof(Ipv4Node, RemotePort) == 14);
static_assert(offsetof(Ipv4Node, Protocol) == 16);
static_assert(offsetof(Ipv4Node, StaticIpAddress) == 18);
static_assert(offsetof(Ipv4Node, GatewayIpAddress) == 19);
static_assert(offsetof(Ipv4Node, SubnetMask) == 23);
static_assert(sizeof(Ipv4Node) == 27);

struct Ipv6Node {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT8 LocalIpAddress[16];
  UINT8 RemoteIpAddress[16];
  UINT8 LocalPort[2];
  UINT8 RemotePort[2];
  UINT8 Protocol[2];
  UINT8 IpAddressOrigin;
  UINT8 PrefixLength;
  UINT8 GatewayIpAddress[16];
};
static_assert(offsetof(Ipv6Node, LocalIpAddress) == 4);
static_assert(offsetof(Ipv6Node, RemoteIpAddress) == 20);
static_assert(offsetof(Ipv6Node, LocalPort) == 36);
static_assert(offsetof(Ipv6Node, RemotePort) == 38);
static_assert(offsetof(Ipv6Node, Protocol) == 40);
static_assert(offsetof(Ipv6Node, IpAddressOrigin) == 42);
static_assert(offsetof(Ipv6Node, PrefixLength) == 43);
static_assert(offsetof(Ipv6Node, GatewayIpAddress) == 44);
static_assert(sizeof(Ipv6Node) == 60);

// Fixed part; the 8-bit target name and its zero byte follow.
struct IscsiNode {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT8 NetworkProtocol[2];
  UINT8 LoginOption[2];
  UINT8 Lun[8];
  UINT8 TargetPortalGroupTag[2];
};
static_assert(offsetof(IscsiNode, NetworkProtocol) == 4);
static_assert(offsetof(IscsiNode, LoginOption) == 6);
static_assert(offsetof(IscsiNode, Lun) == 8);
static_assert(offsetof(IscsiNode, TargetPortalGroupTag) == 16);
static_assert(sizeof(IscsiNode) == 18);

struct VlanNode {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT8 VlanId[2];
};
static_assert(offsetof(VlanNode, VlanId) == 4);
static_assert(sizeof(VlanNode) == 6);

// The URI's 8-bit characters follow the header, without a terminator.
constexpr UINT64 kUriOffset = sizeof(EFI_DEVICE_PATH_PROTOCOL);
static_assert(kUriOffset == 4);

struct BluetoothNode {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT8 Address[6];
};
static_assert(offsetof(BluetoothNode, Address) == 4);
static_assert(sizeof(BluetoothNode) == 10);

struct WiFiNode {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT8 Ssid[32];
};
static_assert(offsetof(WiFiNode, Ssid) == 4);
static_assert(sizeof(WiFiNode) == 36);

struct BluetoothLeNode {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT8 Address[6];
  UINT8 AddressType;
};
static_assert(offsetof(BluetoothLeNode, Address) == 4);
static_assert(offsetof(BluetoothLeNode, AddressType) == 10);
static_assert(sizeof(BluetoothLeNode) == 11);

// Fixed part; one 16-byte address slot per server follows.
struct DnsNode {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT8 IsIPv6;
};
static_assert(offsetof(DnsNode, IsIPv6) == 4);
static_assert(sizeof(DnsNode) == 5);
constexpr UINT64 kDnsSlotSize = 16;

constexpr UINT64 kMaxUriLength = kMaxNodeLength - kUriOffset;
static_assert(kMaxUriLength == 65531);
constexpr UINT64 kSsidLength = sizeof(WiFiNode::Ssid);
constexpr UINT64 kBluetoothAddressBytes = sizeof(BluetoothNode::Address);

// iSCSI login option bits.
constexpr UINT16 kIscsiHeaderDigestCrc32c = 0x0002;
constexpr UINT16 kIscsiDataDigestCrc32c = 0x0008;
constexpr UINT16 kIscsiAuthenticationNone = 0x0800;
constexpr UINT16 kIscsiChapOneWay = 0x1000;

// IPv6 address origins.
constexpr UINT8 kIpv6OriginStatic = 0;
constexpr UINT8 kIpv6OriginStateless = 1;
constexpr UINT8 kIpv6OriginStateful = 2;

// Transport protocol words and their IP protocol numbers.
constexpr KeywordValue kIpProtocolWords[] = {{u"UDP", 17}, {u"TCP", 6}};

// ByteCount bytes from exactly 2 * ByteCount hexadecimal digits, first byte
// first; anything else leaves the field zero.
VOID StoreHexAddress(UINT8 *Destination, CONST CHAR16 *Text, UINT64 ByteCount) {
  HexTextToBytes(Text, 2 * ByteCount, Destination, ByteCount);
}

UINT16 IscsiLoginOptions(CONST CHAR16 *HeaderDigest, CONST CHAR16 *DataDigest,
                         CONST CHAR16 *Authentication) {
  UINT16 Options = 0;
  if (TextEqual(HeaderDigest, u"CRC32C")) {
    Options |= kIscsiHeaderDigestCrc32c;
  }
  if (TextEqual(DataDigest, u"CRC32C")) {
    Options |= kIscsiDataDigestCrc32c;
  }
  // Neither keyword leaves both bits clear: CHAP with mutual authentication.
  if (TextEqual(Authentication, u"None")) {
    Options |= kIscsiAuthenticationNone;
  } else if (TextEqual(Authentication, u"CHAP_UNI")) {
    Options |= kIscsiChapOneWay;
  }
  return Options;
}

// Number of parameters, counted on a copy so that the text keeps its
// commas; a comma at the very end adds none. False when the copy fails.
BOOLEAN CountParams(CONST CHAR16 *Text, UINT64 *Count) {
  CHAR16 *Copy =
      static_cast<CHAR16 *>(PoolAllocCopy((TextLength(Text) + 1) * sizeof(CHAR16), Text));
  if (Copy == nullptr) {
    return FALSE;
  }
  CHAR16 *Cursor = Copy;
  *Count = 0;
  while (*Cursor != 0) {
    NextParam(&Cursor);
    (*Count)++;
  }
  PoolFree(Copy);
  return TRUE;
}

// One flag for all servers: the first '.' or ':' of the whole text decides.
BOOLEAN DnsTextIsIpv6(CONST CHAR16 *Text) {
  for (; *Text != 0; Text++) {
    if (*Text == u':') {
      return TRUE;
    }
    if (*Text == u'.') {
      return FALSE;
    }
  }
  return FALSE;
}

}  // namespace

UINT64 TextToIpProtocol(CONST CHAR16 *Text) {
  return KeywordOrParamToUint(kIpProtocolWords, Text);
}

EFI_DEVICE_PATH_PROTOCOL *TextToMACNode(CHAR16 *Text) {
  CHAR16 *Address = NextParam(&Text);
  CHAR16 *InterfaceType = NextParam(&Text);
  UINT8 *Node = NewMessagingNode(MSG_MAC_ADDR_DP, sizeof(MacNode));
  if (Node == nullptr) {
    return nullptr;
  }
  // The type as stored decides the size: 0 and 1 (Ethernet) have a 6-byte
  // address, every other type fills the whole field.
  UINT8 IfType = static_cast<UINT8>(ParamToUint(InterfaceType));
  Node[offsetof(MacNode, IfType)] = IfType;
  UINT64 AddressBytes = IfType <= 1 ? 6 : sizeof(MacNode::MacAddress);
  StoreHexAddress(Node + offsetof(MacNode, MacAddress), Address, AddressBytes);
  return AsDevicePath(Node);
}

EFI_DEVICE_PATH_PROTOCOL *TextToIPv4Node(CHAR16 *Text) {
  CHAR16 *Remote = NextParam(&Text);
  CHAR16 *Protocol = NextParam(&Text);
  CHAR16 *Type = NextParam(&Text);
  CHAR16 *Local = NextParam(&Text);
  CHAR16 *Gateway = NextParam(&Text);
  CHAR16 *SubnetMask = NextParam(&Text);
  UINT8 *Node = NewMessagingNode(MSG_IPv4_DP, sizeof(Ipv4Node));
  if (Node == nullptr) {
    return nullptr;
  }
  TextToIpv4(Local, Node + offsetof(Ipv4Node, LocalIpAddress));
  TextToIpv4(Remote, Node + offsetof(Ipv4Node, RemoteIpAddress));
  WriteUnaligned16(Node + offsetof(Ipv4Node, Protocol),
                   static_cast<UINT16>(TextToIpProtocol(Protocol)));
  Node[offsetof(Ipv4Node, StaticIpAddress)] = TextEqual(Type, u"Static") ? 1 : 0;
  // Gateway and mask only make sense together.
  if (!ParamIsEmpty(Gateway) && !ParamIsEmpty(SubnetMask)) {
    TextToIpv4(Gateway, Node + offsetof(Ipv4Node, GatewayIpAddress));
    TextToIpv4(SubnetMask, Node + offsetof(Ipv4Node, SubnetMask));
  }
  return AsDevicePath(Node);
}

EFI_DEVICE_PATH_PROTOCOL *TextToIPv6Node(CHAR16 *Text) {
  CHAR16 *Remote = NextParam(&Text);
  CHAR16 *Protocol = NextParam(&Text);
  CHAR16 *Origin = NextParam(&Text);
  CHAR16 *Local = NextParam(&Text);
  CHAR16 *PrefixLength = NextParam(&Text);
  CHAR16 *Gateway = NextParam(&Text);
  UINT8 *Node = NewMessagingNode(MSG_IPv6_DP, sizeof(Ipv6Node));
  if (Node == nullptr) {
    return nullptr;
  }
  TextToIpv6(Local, Node + offsetof(Ipv6Node, LocalIpAddress));
  TextToIpv6(Remote, Node + offsetof(Ipv6Node, RemoteIpAddress));
  WriteUnaligned16(Node + offsetof(Ipv6Node, Protocol),
                   static_cast<UINT16>(TextToIpProtocol(Protocol)));
  UINT8 IpAddressOrigin = kIpv6OriginStateful;
  if (TextEqual(Origin, u"Static")) {
    IpAddressOrigin = kIpv6OriginStatic;
  } else if (TextEqual(Origin, u"StatelessAutoConfigure")) {
    IpAddressOrigin = kIpv6OriginStateless;
  }
  Node[offsetof(Ipv6Node, IpAddressOrigin)] = IpAddressOrigin;
  // Prefix length and gateway only make sense together.
  if (!ParamIsEmpty(PrefixLength) && !ParamIsEmpty(Gateway)) {
    Node[offsetof(Ipv6Node, PrefixLength)] = static_cast<UINT8>(ParamToUint(PrefixLength));
    TextToIpv6(Gateway, Node + offsetof(Ipv6Node, GatewayIpAddress));
  }
  return AsDevicePath(Node);
}

EFI_DEVICE_PATH_PROTOCOL *TextToISCSINode(CHAR16 *Text) {
  CHAR16 *TargetName = NextParam(&Text);
  CHAR16 *PortalGroupTag = NextParam(&Text);
  CHAR16 *Lun = NextParam(&Text);
  CHAR16 *HeaderDigest = NextParam(&Text);
  CHAR16 *DataDigest = NextParam(&Text);
  CHAR16 *Authentication = NextParam(&Text);
  CHAR16 *Protocol = NextParam(&Text);
  UINT64 NameLength = TextLength(TargetName);
  UINT64 Length = sizeof(IscsiNode) + NameLength + 1;
  // A name too long for the 16-bit Length gives no node at all.
  if (Length > kMaxNodeLength) {
    return nullptr;
  }
  UINT8 *Node = NewMessagingNode(MSG_ISCSI_DP, Length);
  if (Node == nullptr) {
    return nullptr;
  }
  StoreNarrowText(Node + sizeof(IscsiNode), TargetName, NameLength);
  WriteUnaligned16(Node + offsetof(IscsiNode, TargetPortalGroupTag),
                   static_cast<UINT16>(ParamToUint(PortalGroupTag)));
  UINT8 LunBytes[8] = {};
  ParamToUint64(Lun, LunBytes);
  WriteUnaligned64BigEndian(Node + offsetof(IscsiNode, Lun), ReadUnaligned64(LunBytes));
  WriteUnaligned16(Node + offsetof(IscsiNode, LoginOption),
                   IscsiLoginOptions(HeaderDigest, DataDigest, Authentication));
  // 0 is TCP, the only transport the node names; anything else is 1.
  BOOLEAN IsTcp = ParamIsEmpty(Protocol) || TextEqual(Protocol, u"TCP");
  WriteUnaligned16(Node + offsetof(IscsiNode, NetworkProtocol), IsTcp ? 0 : 1);
  return AsDevicePath(Node);
}

EFI_DEVICE_PATH_PROTOCOL *TextToVlanNode(CHAR16 *Text) {
  CHAR16 *VlanId = NextParam(&Text);
  UINT8 *Node = NewMessagingNode(MSG_VLAN_DP, sizeof(VlanNode));
  if (Node == nullptr) {
    return nullptr;
  }
  WriteUnaligned16(Node + offsetof(VlanNode, VlanId), static_cast<UINT16>(ParamToUint(VlanId)));
  return AsDevicePath(Node);
}

EFI_DEVICE_PATH_PROTOCOL *TextToDnsNode(CHAR16 *Text) {
  UINT64 ServerCount = 0;
  if (!CountParams(Text, &ServerCount) || ServerCount == 0) {
    return nullptr;
  }
  UINT64 Length = sizeof(DnsNode) + kDnsSlotSize * ServerCount;
  // More servers than the 16-bit Length can hold give no node at all.
  if (Length > kMaxNodeLength) {
    return nullptr;
  }
  UINT8 *Node = NewMessagingNode(MSG_DNS_DP, Length);
  if (Node == nullptr) {
    return nullptr;
  }
  BOOLEAN IsIpv6 = DnsTextIsIpv6(Text);
  Node[offsetof(DnsNode, IsIPv6)] = IsIpv6;
  for (UINT64 Index = 0; Index < ServerCount; Index++) {
    CHAR16 *Server = NextParam(&Text);
    UINT8 *Slot = Node + sizeof(DnsNode) + kDnsSlotSize * Index;
    if (IsIpv6) {
      TextToIpv6(Server, Slot);
    } else {
      TextToIpv4(Server, Slot);
    }
  }
  return AsDevicePath(Node);
}

EFI_DEVICE_PATH_PROTOCOL *TextToUriNode(CHAR16 *Text) {
  CHAR16 *Uri = NextParam(&Text);
  // A longer URI is cut so that the node still fits its 16-bit Length.
  UINT64 UriLength = BoundedStrLen(Uri, kMaxUriLength);
  UINT8 *Node = NewMessagingNode(MSG_URI_DP, kUriOffset + UriLength);
  if (Node == nullptr) {
    return nullptr;
  }
  StoreNarrowText(Node + kUriOffset, Uri, UriLength);
  return AsDevicePath(Node);
}

EFI_DEVICE_PATH_PROTOCOL *TextToBluetoothNode(CHAR16 *Text) {
  CHAR16 *Address = NextParam(&Text);
  UINT8 *Node = NewMessagingNode(MSG_BLUETOOTH_DP, sizeof(BluetoothNode));
  if (Node == nullptr) {
    return nullptr;
  }
  StoreHexAddress(Node + offsetof(BluetoothNode, Address), Address, kBluetoothAddressBytes);
  return AsDevicePath(Node);
}

EFI_DEVICE_PATH_PROTOCOL *TextToWiFiNode(CHAR16 *Text) {
  CHAR16 *Ssid = NextParam(&Text);
  // A 32-character SSID fills the field and has no terminator.
  UINT64 SsidLength = BoundedStrLen(Ssid, kSsidLength);
  UINT8 *Node = NewMessagingNode(MSG_WIFI_DP, sizeof(WiFiNode));
  if (Node == nullptr) {
    return nullptr;
  }
  StoreNarrowText(Node + offsetof(WiFiNode, Ssid), Ssid, SsidLength);
  return AsDevicePath(Node);
}

EFI_DEVICE_PATH_PROTOCOL *TextToBluetoothLENode(CHAR16 *Text) {
  CHAR16 *Address = NextParam(&Text);
  CHAR16 *AddressType = NextParam(&Text);
  UINT8 *Node = NewMessagingNode(MSG_BLUETOOTH_LE_DP, sizeof(BluetoothLeNode));
  if (Node == nullptr) {
    return nullptr;
  }
  StoreHexAddress(Node + offsetof(BluetoothLeNode, Address), Address, kBluetoothAddressBytes);
  Node[offsetof(BluetoothLeNode, AddressType)] = static_cast<UINT8>(ParamToUint(AddressType));
  return AsDevicePath(Node);
}
