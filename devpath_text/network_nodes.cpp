// Network messaging nodes (UEFI 2.x, "Messaging Device Path"); VLAN and the
// Bluetooth nodes, fixed lists of fields, are in node_layouts.inc. Addresses are
// byte strings in network order, as the address parsers give them; a text
// that does not parse leaves its field zero while the other fields are filled.
#include <stddef.h>

#include "devpath_text/node_builders.h"
#include "support/address_text.h"
#include "support/memory.h"
#include "support/text.h"
#include "support/text_number.h"
#include "support/unaligned.h"
#include "uefi/device_path_messaging.h"
#include "uefi/status.h"

namespace {

constexpr UINT64 kMaxUriLength = kMaxNodeLength - sizeof(URI_DEVICE_PATH);
static_assert(kMaxUriLength == 65531);

// ByteCount bytes from exactly 2 * ByteCount hexadecimal digits, first byte
// first; anything else leaves the field zero.
VOID StoreHexAddress(UINT8 *Destination, CONST CHAR16 *Text, UINT64 ByteCount) {
  HexTextToBytes(Text, 2 * ByteCount, Destination, ByteCount);
}

UINT16 IscsiLoginOptions(CONST CHAR16 *HeaderDigest, CONST CHAR16 *DataDigest,
                         CONST CHAR16 *Authentication) {
  UINT16 Options = 0;
  if (ParamIs(HeaderDigest, TestedWordText(TestedWord::kIscsiDigestCrc32c))) {
    Options |= kIscsiHeaderDigestCrc32c;
  }
  if (ParamIs(DataDigest, TestedWordText(TestedWord::kIscsiDigestCrc32c))) {
    Options |= kIscsiDataDigestCrc32c;
  }
  // Neither keyword leaves both bits clear: CHAP with mutual authentication.
  if (ParamIs(Authentication, TestedWordText(TestedWord::kIscsiAuthenticationNone))) {
    Options |= kIscsiAuthenticationNone;
  } else if (ParamIs(Authentication, TestedWordText(TestedWord::kIscsiAuthenticationChapUni))) {
    Options |= kIscsiChapOneWay;
  }
  return Options;
}

// Number of parameters, counted on a copy so that the text keeps its
// commas; a comma at the very end adds none. EFI_OUT_OF_RESOURCES when the
// copy fails.
EFI_STATUS CountParams(CONST CHAR16 *Text, UINT64 *Count) {
  CHAR16 *Copy =
      static_cast<CHAR16 *>(PoolAllocCopy((TextLength(Text) + 1) * sizeof(CHAR16), Text));
  if (Copy == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  CHAR16 *Cursor = Copy;
  *Count = 0;
  while (*Cursor != 0) {
    NextParam(&Cursor);
    (*Count)++;
  }
  PoolFree(Copy);
  return EFI_SUCCESS;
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
  return KeywordOrParamToUint<kIpProtocolWords>(Text);
}

EFI_STATUS TextToMACNode(CHAR16 *Text, EFI_DEVICE_PATH_PROTOCOL **Node) {
  CHAR16 *Address = NextParam(&Text);
  CHAR16 *InterfaceType = NextParam(&Text);
  MAC_ADDR_DEVICE_PATH *Mac = nullptr;
  EFI_STATUS Status = AllocateNode<NodeKind::MAC>(Node, &Mac);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  // The type as stored decides the size: 0 and 1 (Ethernet) have a 6-byte
  // address, every other type fills the whole field.
  Mac->IfType = ParamToUint8(InterfaceType);
  UINT64 AddressBytes = Mac->IfType <= 1 ? 6 : sizeof(Mac->MacAddress);
  StoreHexAddress(Mac->MacAddress, Address, AddressBytes);
  return EFI_SUCCESS;
}

EFI_STATUS TextToIPv4Node(CHAR16 *Text, EFI_DEVICE_PATH_PROTOCOL **Node) {
  CHAR16 *Remote = NextParam(&Text);
  CHAR16 *Protocol = NextParam(&Text);
  CHAR16 *Type = NextParam(&Text);
  CHAR16 *Local = NextParam(&Text);
  CHAR16 *Gateway = NextParam(&Text);
  CHAR16 *SubnetMask = NextParam(&Text);
  IPv4_DEVICE_PATH *Ipv4 = nullptr;
  EFI_STATUS Status = AllocateNode<NodeKind::IPv4>(Node, &Ipv4);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  TextToIpv4(Local, Ipv4->LocalIpAddress);
  TextToIpv4(Remote, Ipv4->RemoteIpAddress);
  WriteUnaligned16(Ipv4->Protocol, static_cast<UINT16>(TextToIpProtocol(Protocol)));
  Ipv4->StaticIpAddress = ParamIs(Type, TestedWordText(TestedWord::kIpv4AddressTypeStatic)) ? 1 : 0;
  // Gateway and mask only make sense together.
  if (!ParamIsEmpty(Gateway) && !ParamIsEmpty(SubnetMask)) {
    TextToIpv4(Gateway, Ipv4->GatewayIpAddress);
    TextToIpv4(SubnetMask, Ipv4->SubnetMask);
  }
  return EFI_SUCCESS;
}

EFI_STATUS TextToIPv6Node(CHAR16 *Text, EFI_DEVICE_PATH_PROTOCOL **Node) {
  CHAR16 *Remote = NextParam(&Text);
  CHAR16 *Protocol = NextParam(&Text);
  CHAR16 *Origin = NextParam(&Text);
  CHAR16 *Local = NextParam(&Text);
  CHAR16 *PrefixLength = NextParam(&Text);
  CHAR16 *Gateway = NextParam(&Text);
  IPv6_DEVICE_PATH *Ipv6 = nullptr;
  EFI_STATUS Status = AllocateNode<NodeKind::IPv6>(Node, &Ipv6);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  TextToIpv6(Local, Ipv6->LocalIpAddress);
  TextToIpv6(Remote, Ipv6->RemoteIpAddress);
  WriteUnaligned16(Ipv6->Protocol, static_cast<UINT16>(TextToIpProtocol(Protocol)));
  UINT8 IpAddressOrigin = kIpv6OriginStateful;
  if (ParamIs(Origin, TestedWordText(TestedWord::kIpv6OriginStatic))) {
    IpAddressOrigin = kIpv6OriginStatic;
  } else if (ParamIs(Origin, TestedWordText(TestedWord::kIpv6OriginStateless))) {
    IpAddressOrigin = kIpv6OriginStateless;
  }
  Ipv6->IpAddressOrigin = IpAddressOrigin;
  // Prefix length and gateway only make sense together.
  if (!ParamIsEmpty(PrefixLength) && !ParamIsEmpty(Gateway)) {
    Ipv6->PrefixLength = ParamToUint8(PrefixLength);
    TextToIpv6(Gateway, Ipv6->GatewayIpAddress);
  }
  return EFI_SUCCESS;
}

EFI_STATUS TextToISCSINode(CHAR16 *Text, EFI_DEVICE_PATH_PROTOCOL **Node) {
  CHAR16 *TargetName = NextParam(&Text);
  CHAR16 *PortalGroupTag = NextParam(&Text);
  CHAR16 *Lun = NextParam(&Text);
  CHAR16 *HeaderDigest = NextParam(&Text);
  CHAR16 *DataDigest = NextParam(&Text);
  CHAR16 *Authentication = NextParam(&Text);
  CHAR16 *Protocol = NextParam(&Text);
  UINT64 NameLength = TextLength(TargetName);
  ISCSI_DEVICE_PATH *Iscsi = nullptr;
  // The target name and its zero byte follow the fixed part.
  EFI_STATUS Status =
      AllocateNode<NodeKind::ISCSI>(sizeof(ISCSI_DEVICE_PATH) + NameLength + 1, Node, &Iscsi);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  StoreNarrowText(reinterpret_cast<UINT8 *>(Iscsi + 1), TargetName, NameLength);
  WriteUnaligned16(Iscsi->TargetPortalGroupTag, ParamToUint16(PortalGroupTag));
  WriteUnaligned64BigEndian(Iscsi->Lun, ParamToUint(Lun));
  WriteUnaligned16(Iscsi->LoginOption, IscsiLoginOptions(HeaderDigest, DataDigest, Authentication));
  // 0 is TCP, the only transport the node names; anything else is 1.
  BOOLEAN IsTcp =
      ParamIsEmpty(Protocol) || ParamIs(Protocol, TestedWordText(TestedWord::kIscsiProtocolTcp));
  WriteUnaligned16(Iscsi->NetworkProtocol, IsTcp ? 0 : 1);
  return EFI_SUCCESS;
}

EFI_STATUS TextToDnsNode(CHAR16 *Text, EFI_DEVICE_PATH_PROTOCOL **Node) {
  *Node = nullptr;
  UINT64 ServerCount = 0;
  EFI_STATUS Status = CountParams(Text, &ServerCount);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  // A DNS node without a single server is no node at all.
  if (ServerCount == 0) {
    return EFI_SUCCESS;
  }
  DNS_DEVICE_PATH *Dns = nullptr;
  Status = AllocateNode<NodeKind::Dns>(
      sizeof(DNS_DEVICE_PATH) + sizeof(DnsServerSlot) * ServerCount, Node, &Dns);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  BOOLEAN IsIpv6 = DnsTextIsIpv6(Text);
  Dns->IsIPv6 = IsIpv6;
  auto *Servers = reinterpret_cast<DnsServerSlot *>(Dns + 1);
  for (UINT64 Index = 0; Index < ServerCount; Index++) {
    CHAR16 *Server = NextParam(&Text);
    if (IsIpv6) {
      TextToIpv6(Server, Servers[Index]);
    } else {
      TextToIpv4(Server, Servers[Index]);
    }
  }
  return EFI_SUCCESS;
}

EFI_STATUS TextToUriNode(CHAR16 *Text, EFI_DEVICE_PATH_PROTOCOL **Node) {
  CHAR16 *UriText = NextParam(&Text);
  // A longer URI is cut so that the node still fits its 16-bit Length.
  UINT64 UriLength = BoundedStrLen(UriText, kMaxUriLength);
  URI_DEVICE_PATH *Uri = nullptr;
  EFI_STATUS Status = AllocateNode<NodeKind::Uri>(sizeof(URI_DEVICE_PATH) + UriLength, Node, &Uri);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  StoreNarrowText(reinterpret_cast<UINT8 *>(Uri + 1), UriText, UriLength);
  return EFI_SUCCESS;
}

EFI_STATUS TextToWiFiNode(CHAR16 *Text, EFI_DEVICE_PATH_PROTOCOL **Node) {
  CHAR16 *Ssid = NextParam(&Text);
  WIFI_DEVICE_PATH *WiFi = nullptr;
  EFI_STATUS Status = AllocateNode<NodeKind::WiFi>(Node, &WiFi);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  // A 32-character SSID fills the field and has no terminator.
  StoreNarrowText(WiFi->SSId, Ssid, BoundedStrLen(Ssid, sizeof(WiFi->SSId)));
  return EFI_SUCCESS;
}
