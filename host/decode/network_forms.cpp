// Text forms of the network messaging nodes, read through the records the
// converter builds (uefi/device_path_messaging.h); addresses are byte
// strings in network order.
#include <stddef.h>

#include <algorithm>

#include "host/decode/field_text.h"
#include "host/decode/node_forms.h"
#include "uefi/device_path_messaging.h"

namespace devpath {

namespace {

constexpr size_t kDnsSlotSize = sizeof(DnsServerSlot);
constexpr size_t kIpv4Size = 4;

// The authentication bits; only they and the digest bits are named by the
// text.
constexpr uint16_t kIscsiAuthenticationBits = kIscsiAuthenticationNone | kIscsiChapOneWay;

// True for an empty range as well, so a field whose bytes are all in use passes a check of its
// unused rest.
bool AllZero(std::span<const uint8_t> Bytes) {
  return std::all_of(Bytes.begin(), Bytes.end(), [](uint8_t Byte) { return Byte == 0; });
}

// The size of the field alone picks the form: 4 bytes are written as IPv4, anything else as IPv6.
// The text is shown here but only returned, because ReadIpv4 and ReadIpv6 add their parameters in
// another order than they read the fields.
std::u16string AddressParam(NodeReading &Reading, const FieldAt &Field) {
  std::span<const uint8_t> Bytes = Reading.FieldBytes(Field);
  std::u16string Text = Bytes.size() == kIpv4Size ? Ipv4Text(Bytes) : Ipv6Text(Bytes);
  Reading.Show(Field.Name, Text);
  return Text;
}

// Hexadecimal digits without separators, first byte first.
std::u16string HexAddressParam(NodeReading &Reading, const FieldAt &Field) {
  std::u16string Digits = HexDigits(Reading.FieldBytes(Field));
  Reading.Show(Field.Name, Digits);
  return Digits;
}

// The word for a number field; a value without one cannot be written.
std::u16string WordOnly(NodeReading &Reading, const FieldAt &Field, WordList Words) {
  std::optional<std::u16string> Word = WordFor(Words, Reading.Number(Field));
  if (!Word) {
    // The empty text only keeps the caller going: the reading can still supply the node's fields,
    // but DescribeNode no longer takes its text.
    Reading.CannotWrite();
    return {};
  }
  return *Word;
}

// Unlike WordOnly, a protocol without a word stays writable, as its number in hexadecimal.
std::u16string ProtocolParam(NodeReading &Reading, const FieldAt &Field) {
  uint64_t Protocol = Reading.Number(Field);
  std::optional<std::u16string> Word = WordFor(kIpProtocolWordList, Protocol);
  return Word ? *Word : HexNumber(Protocol);
}

// An 8-bit string as the next parameter.
void NarrowParam(NodeReading &Reading, const char *Name, std::span<const uint8_t> Bytes) {
  std::u16string Text = Narrow8Text(Bytes);
  Reading.ShowQuoted(Name, Text);
  Reading.Param(std::move(Text));
}

bool ReadMac(NodeReading &Reading) {
  std::span<const uint8_t> Address =
      Reading.FieldBytes(RECORD_FIELD(MAC_ADDR_DEVICE_PATH, MacAddress));
  // The type follows the address in the node but decides how much of it the text can carry, so it
  // is peeked at here and taken in its own place by HexParam below.
  uint64_t IfType = Reading.Peek(RECORD_FIELD(MAC_ADDR_DEVICE_PATH, IfType));
  // Types 0 and 1 read 6 bytes from the text; the rest of the field stays
  // zero.
  size_t Used = IfType <= 1 ? 6 : Address.size();
  // For type 1 the text has 12 digits, and a nonzero seventh byte would be lost, so the form is
  // refused. Above type 1 the whole field is used and nothing is left to check.
  if (!AllZero(Address.subspan(Used))) {
    Reading.CannotWrite();
  }
  std::u16string Digits = HexDigits(Address.first(Used));
  Reading.Show("MacAddress", Digits);
  Reading.Param(Digits);
  HexParam(Reading, RECORD_FIELD(MAC_ADDR_DEVICE_PATH, IfType));
  return true;
}

// The fields are read in node order and kept in locals; the parameters then follow in the order of
// the text, remote address first. The ports have no parameter and go through Reserved instead.
bool ReadIpv4(NodeReading &Reading) {
  std::u16string Local = AddressParam(Reading, RECORD_FIELD(IPv4_DEVICE_PATH, LocalIpAddress));
  std::u16string Remote = AddressParam(Reading, RECORD_FIELD(IPv4_DEVICE_PATH, RemoteIpAddress));
  Reading.Reserved(RECORD_FIELD(IPv4_DEVICE_PATH, LocalPort));
  Reading.Reserved(RECORD_FIELD(IPv4_DEVICE_PATH, RemotePort));
  std::u16string Protocol = ProtocolParam(Reading, RECORD_FIELD(IPv4_DEVICE_PATH, Protocol));
  std::u16string Type =
      WordOnly(Reading, RECORD_FIELD(IPv4_DEVICE_PATH, StaticIpAddress), kIpv4AddressTypeWords);
  std::u16string Gateway = AddressParam(Reading, RECORD_FIELD(IPv4_DEVICE_PATH, GatewayIpAddress));
  std::u16string Mask = AddressParam(Reading, RECORD_FIELD(IPv4_DEVICE_PATH, SubnetMask));
  // Gateway and mask are read only together, so both are always written.
  for (std::u16string *Param : {&Remote, &Protocol, &Type, &Local, &Gateway, &Mask}) {
    Reading.Param(std::move(*Param));
  }
  return true;
}

// Works as ReadIpv4 does, but the prefix length that replaces the subnet mask is written before
// the gateway, not after it.
bool ReadIpv6(NodeReading &Reading) {
  std::u16string Local = AddressParam(Reading, RECORD_FIELD(IPv6_DEVICE_PATH, LocalIpAddress));
  std::u16string Remote = AddressParam(Reading, RECORD_FIELD(IPv6_DEVICE_PATH, RemoteIpAddress));
  Reading.Reserved(RECORD_FIELD(IPv6_DEVICE_PATH, LocalPort));
  Reading.Reserved(RECORD_FIELD(IPv6_DEVICE_PATH, RemotePort));
  std::u16string Protocol = ProtocolParam(Reading, RECORD_FIELD(IPv6_DEVICE_PATH, Protocol));
  std::u16string Origin =
      WordOnly(Reading, RECORD_FIELD(IPv6_DEVICE_PATH, IpAddressOrigin), kIpv6OriginWords);
  std::u16string Prefix =
      DecimalNumber(Reading.Number(RECORD_FIELD(IPv6_DEVICE_PATH, PrefixLength)));
  std::u16string Gateway = AddressParam(Reading, RECORD_FIELD(IPv6_DEVICE_PATH, GatewayIpAddress));
  // Prefix length and gateway are read only together, so both are written.
  for (std::u16string *Param : {&Remote, &Protocol, &Origin, &Local, &Prefix, &Gateway}) {
    Reading.Param(std::move(*Param));
  }
  return true;
}

bool ReadIscsi(NodeReading &Reading) {
  // At least one byte has to follow the fixed record, or Name.back() below would read from an
  // empty span.
  if (Reading.Length() <= sizeof(ISCSI_DEVICE_PATH)) {
    return false;
  }
  std::u16string Protocol =
      WordOnly(Reading, RECORD_FIELD(ISCSI_DEVICE_PATH, NetworkProtocol), kIscsiProtocolWords);
  uint64_t Options = Reading.Number(RECORD_FIELD(ISCSI_DEVICE_PATH, LoginOption));
  uint64_t Authentication = Options & kIscsiAuthenticationBits;
  // The text can name the two digest bits and one authentication choice. Any other bit would be
  // dropped, and both authentication bits at once are not a choice it can state, so either case
  // rules the form out.
  if ((Options & ~static_cast<uint64_t>(kIscsiHeaderDigestCrc32c | kIscsiDataDigestCrc32c |
                                        kIscsiAuthenticationBits)) != 0 ||
      Authentication == kIscsiAuthenticationBits) {
    Reading.CannotWrite();
  }
  // The first byte is the most significant: 00 01 00 00 00 00 00 00 reads as 0x1000000000000.
  uint64_t Lun = Reading.BigEndianNumber(RECORD_FIELD(ISCSI_DEVICE_PATH, Lun));
  uint64_t Tag = Reading.Number(RECORD_FIELD(ISCSI_DEVICE_PATH, TargetPortalGroupTag));
  // The name and the zero byte that the converter always writes after it.
  std::span<const uint8_t> Name = Reading.Bytes().subspan(sizeof(ISCSI_DEVICE_PATH));
  if (Name.back() != 0) {
    Reading.CannotWrite();
  }
  NarrowParam(Reading, "TargetName", Name.first(Name.size() - 1));
  Reading.Param(HexNumber(Tag));
  Reading.Param(HexNumber(Lun));
  // The result is dereferenced unchecked, so kIscsiDigestWords must keep a word for both 0 and 1.
  Reading.Param(*WordFor(kIscsiDigestWords, (Options & kIscsiHeaderDigestCrc32c) != 0 ? 1 : 0));
  Reading.Param(*WordFor(kIscsiDigestWords, (Options & kIscsiDataDigestCrc32c) != 0 ? 1 : 0));
  std::optional<std::u16string> AuthenticationWord =
      WordFor(kIscsiAuthenticationWords, Authentication);
  Reading.Param(AuthenticationWord ? *AuthenticationWord : u"");
  Reading.Param(Protocol);
  return true;
}

bool ReadVlan(NodeReading &Reading) {
  Reading.Param(DecimalNumber(Reading.Number(RECORD_FIELD(VLAN_DEVICE_PATH, VlanId))));
  return true;
}

bool ReadDns(NodeReading &Reading) {
  // At least one server, and whole slots only: with a remainder the node does not have this
  // layout, and returning false keeps it from giving fields as well as text.
  if (Reading.Length() < sizeof(DNS_DEVICE_PATH) + kDnsSlotSize ||
      (Reading.Length() - sizeof(DNS_DEVICE_PATH)) % kDnsSlotSize != 0) {
    return false;
  }
  // One flag for every server: the text shows it by the form of its
  // addresses, the first "." or ":" of the whole parameter text.
  uint64_t IsIpv6 = Reading.Number(RECORD_FIELD(DNS_DEVICE_PATH, IsIPv6));
  // A flag above 1 is still read on, as IPv4, since the loop takes the IPv6 branch for 1 only; the
  // servers then still appear among the fields.
  if (IsIpv6 > 1) {
    Reading.CannotWrite();
  }
  for (size_t Offset = sizeof(DNS_DEVICE_PATH); Offset < Reading.Length(); Offset += kDnsSlotSize) {
    FieldAt Slot = {"Server", Offset, kDnsSlotSize};
    if (IsIpv6 == 1) {
      Reading.Param(AddressParam(Reading, Slot));
      continue;
    }
    // The IPv4 text carries 4 bytes, so a nonzero byte in the rest of the slot would not come back
    // from it.
    if (!AllZero(Reading.FieldBytes(Slot).subspan(kIpv4Size))) {
      Reading.CannotWrite();
    }
    // The field is narrowed to 4 bytes because AddressParam goes by size; the whole slot would be
    // written as IPv6.
    Reading.Param(AddressParam(Reading, {"Server", Offset, kIpv4Size}));
  }
  return true;
}

bool ReadUri(NodeReading &Reading) {
  // The URI runs to the end of the node, and no closing zero is taken off as it is for the iSCSI
  // name. A node of the header alone gives an empty URI.
  NarrowParam(Reading, "Uri", Reading.Bytes().subspan(sizeof(EFI_DEVICE_PATH_PROTOCOL)));
  return true;
}

bool ReadBluetooth(NodeReading &Reading) {
  Reading.Param(HexAddressParam(Reading, RECORD_FIELD(BLUETOOTH_DEVICE_PATH, BD_ADDR)));
  return true;
}

bool ReadWiFi(NodeReading &Reading) {
  // The SSID fills the field up to its first 32 characters; the bytes after
  // it stay zero.
  std::span<const uint8_t> Ssid = Reading.FieldBytes(RECORD_FIELD(WIFI_DEVICE_PATH, SSId));
  size_t Used = Ssid.size();
  // Only zeros at the end are dropped: a field holding 61 00 62 and then zeros gives Used 3. A
  // field of zeros gives an empty SSID.
  while (Used > 0 && Ssid[Used - 1] == 0) {
    Used--;
  }
  NarrowParam(Reading, "SSId", Ssid.first(Used));
  return true;
}

bool ReadBluetoothLe(NodeReading &Reading) {
  Reading.Param(HexAddressParam(Reading, RECORD_FIELD(BLUETOOTH_LE_DEVICE_PATH, Address)));
  HexParam(Reading, RECORD_FIELD(BLUETOOTH_LE_DEVICE_PATH, AddressType));
  return true;
}

constexpr ParamRule kMacParams[] = {
    {"MAC address", ParamCheck::MacAddress},
    {"interface type", ParamCheck::Number, 1},
};
constexpr ParamRule kIpv4Params[] = {
    {"remote address", ParamCheck::Ipv4},
    {"protocol", ParamCheck::Number, 2, kIpProtocolWordList},
    {"address type", ParamCheck::Unread},
    {"local address", ParamCheck::Ipv4},
    // Read only together.
    {"gateway", ParamCheck::Ipv4, 0, {}, true},
    {"subnet mask", ParamCheck::Ipv4, 0, {}, true},
};
constexpr ParamRule kIpv6Params[] = {
    {"remote address", ParamCheck::Ipv6},
    {"protocol", ParamCheck::Number, 2, kIpProtocolWordList},
    {"address origin", ParamCheck::Unread},
    {"local address", ParamCheck::Ipv6},
    // Read only together.
    {"prefix length", ParamCheck::Number, 1, {}, true},
    {"gateway", ParamCheck::Ipv6, 0, {}, true},
};
constexpr ParamRule kIscsiParams[] = {
    {"target name", ParamCheck::Unread}, {"portal group tag", ParamCheck::Number, 2},
    {"LUN", ParamCheck::Number, 8},      {"header digest", ParamCheck::Unread},
    {"data digest", ParamCheck::Unread}, {"authentication", ParamCheck::Unread},
    {"protocol", ParamCheck::Unread},
};
constexpr ParamRule kDnsParams[] = {{"server", ParamCheck::DnsAddresses}};
constexpr ParamRule kUriParams[] = {{"URI", ParamCheck::Unread}};
constexpr ParamRule kWiFiParams[] = {{"SSID", ParamCheck::Unread}};

}  // namespace

constinit const NodeForm kMACForm = {ReadMac, kMacParams};
constinit const NodeForm kIPv4Form = {ReadIpv4, kIpv4Params};
constinit const NodeForm kIPv6Form = {ReadIpv6, kIpv6Params};
constinit const NodeForm kISCSIForm = {ReadIscsi, kIscsiParams};
constinit const NodeForm kVlanForm = {ReadVlan, kLayoutParams<NodeKind::Vlan>};
constinit const NodeForm kDnsForm = {ReadDns, kDnsParams};
constinit const NodeForm kUriForm = {ReadUri, kUriParams};
constinit const NodeForm kBluetoothForm = {ReadBluetooth, kLayoutParams<NodeKind::Bluetooth>};
constinit const NodeForm kWiFiForm = {ReadWiFi, kWiFiParams};
constinit const NodeForm kBluetoothLEForm = {ReadBluetoothLe, kLayoutParams<NodeKind::BluetoothLE>};

}  // namespace devpath
