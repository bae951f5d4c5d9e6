// Network messaging nodes, converted through the public node entry point and
// compared byte for byte with layouts worked out by hand.
#include <gtest/gtest.h>

#include <string>

#include "devpath_text/devpath_text.h"
#include "devpath_text/node_builders.h"
#include "fault_sweep.h"
#include "host/text/text_codec.h"
#include "node_test.h"
#include "support/memory.h"
#include "test_bytes.h"
#include "test_text.h"

namespace {

// Each byte brings its own leading blank, so the result can be appended to hex text as it stands:
// Zeros(2) is " 00 00".
std::string Zeros(size_t Count) {
  std::string Text;
  for (size_t Index = 0; Index < Count; Index++) {
    Text += " 00";
  }
  return Text;
}

class NetworkNodesTest : public NodeTest {
 protected:
  // For texts that must yield no node at all. A node returned against expectation is still freed,
  // so the failure does not leave a pool block behind.
  void ExpectNoNode(const std::u16string &Text) {
    EFI_DEVICE_PATH_PROTOCOL *Node = ConvertTextToDeviceNode(Text.c_str());
    EXPECT_EQ(Node, nullptr) << Narrow(Text);
    if (Node != nullptr) {
      PoolFree(Node);
    }
  }
};

// Keywords match exactly, so "udp" and "TCP " are read as numbers and give 0. The result is not
// cut to the 16 bits that a node stores: 65542 comes back whole.
TEST(TextToIpProtocolTest, KeywordsThenNumbers) {
  struct ProtocolCase {
    std::u16string Text;
    uint64_t Expected;
  };
  const std::vector<ProtocolCase> Cases = {
      {u"UDP", 17}, {u"TCP", 6},   {u"udp", 0},       {u"TCP ", 0},
      {u"", 0},     {u"0x11", 17}, {u"65542", 65542}, {u"6", 6},
  };
  for (const ProtocolCase &Case : Cases) {
    EXPECT_EQ(TextToIpProtocol(Case.Text.c_str()), Case.Expected) << Narrow(Case.Text);
  }
}

// The node is always 37 bytes: header, 32 address bytes and the type. Types 0 and 1 read 12 hex
// digits, the other types here 64. Surplus digits are dropped, while too few digits or separators
// leave the whole address zero.
TEST_F(NetworkNodesTest, MacAddressSizeFollowsStoredInterfaceType) {
  const std::string Digits64 = "000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F";
  ExpectNodes({
      {u"MAC(A1B2C3D4E5F6,1)", "03 0B 25 00 A1 B2 C3 D4 E5 F6" + Zeros(26) + " 01"},
      {u"MAC(A1B2C3D4E5F6)", "03 0B 25 00 A1 B2 C3 D4 E5 F6" + Zeros(26) + " 00"},
      {u"MAC(a1b2c3d4e5f6A7,0)", "03 0B 25 00 A1 B2 C3 D4 E5 F6" + Zeros(26) + " 00"},
      {u"MAC(A1:B2:C3:D4:E5:F6,1)", "03 0B 25 00" + Zeros(32) + " 01"},
      {u"MAC(A1B2C3D4E5,1)", "03 0B 25 00" + Zeros(32) + " 01"},
      {u"MAC(A1B2C3D4E5F6,6)", "03 0B 25 00" + Zeros(32) + " 06"},
      {u"MAC(" + text::WidenAscii(Digits64) + u",6)", "03 0B 25 00 " + Digits64 + " 06"},
      // 256 is stored as 0 and 257 as 1, so both read a 6-byte address.
      {u"MAC(A1B2C3D4E5F6,256)", "03 0B 25 00 A1 B2 C3 D4 E5 F6" + Zeros(26) + " 00"},
      {u"MAC(A1B2C3D4E5F6,257)", "03 0B 25 00 A1 B2 C3 D4 E5 F6" + Zeros(26) + " 01"},
      {u"MAC(" + text::WidenAscii(Digits64) + u",258)", "03 0B 25 00 " + Digits64 + " 02"},
  });
}

// The text names the remote address first, but the node stores the local one first, then the
// remote one, two ports, the protocol and the static flag. With only a gateway or only a mask
// given, the last eight bytes stay zero.
TEST_F(NetworkNodesTest, Ipv4GatewayAndMaskOnlyTogether) {
  ExpectNodes({
      {u"IPv4(192.168.0.2,TCP,Static,192.168.0.1,192.168.0.254,255.255.255.0)",
       "03 0C 1B 00 C0 A8 00 01 C0 A8 00 02 00 00 00 00 06 00 01 C0 A8 00 FE FF FF FF 00"},
      {u"IPv4(192.168.0.2,UDP,DHCP,192.168.0.1,192.168.0.254)",
       "03 0C 1B 00 C0 A8 00 01 C0 A8 00 02 00 00 00 00 11 00 00" + Zeros(8)},
      {u"IPv4(300.1.1.1,TCP,Static,192.168.0.1,,255.255.255.0)",
       "03 0C 1B 00 C0 A8 00 01 00 00 00 00 00 00 00 00 06 00 01" + Zeros(8)},
      // Both present: a gateway that does not parse stays zero, the mask is kept.
      {u"IPv4(1.2.3.4,TCP,Static,5.6.7.8,bad,255.255.255.0)",
       "03 0C 1B 00 05 06 07 08 01 02 03 04 00 00 00 00 06 00 01 00 00 00 00 FF FF FF 00"},
      {u"IPv4(192.168.0.2,tcp,static)",
       "03 0C 1B 00 00 00 00 00 C0 A8 00 02 00 00 00 00 00 00 00" + Zeros(8)},
      {u"IPv4(192.168.0.2,0x11)",
       "03 0C 1B 00 00 00 00 00 C0 A8 00 02 00 00 00 00 11 00 00" + Zeros(8)},
      {u"IPv4()", "03 0C 1B 00" + Zeros(23)},
  });
}

// The byte after the protocol is 0 for Static, 1 for StatelessAutoConfigure and 2 for anything
// else, including a missing word or "static". The prefix length keeps its low 8 bits, so 0x140 is
// stored as 0x40, even next to a gateway that does not parse.
TEST_F(NetworkNodesTest, Ipv6PrefixLengthAndGatewayOnlyTogether) {
  // Each of these spells out a full 16-byte address; the zeros stand for the "::".
  const std::string Fe80_1 = " FE 80" + Zeros(13) + " 01";
  const std::string Loopback = Zeros(15) + " 01";
  const std::string Gateway = " FE 80" + Zeros(12) + " FF FE";
  ExpectNodes({
      {u"IPv6(::1,UDP,StatelessAutoConfigure,fe80::1,64,fe80::fffe)",
       "03 0D 3C 00" + Fe80_1 + Loopback + " 00 00 00 00 11 00 01 40" + Gateway},
      {u"IPv6(::1,UDP,Static,fe80::1,64)",
       "03 0D 3C 00" + Fe80_1 + Loopback + " 00 00 00 00 11 00 00 00" + Zeros(16)},
      {u"IPv6(::1,UDP,Static,fe80::1,,fe80::fffe)",
       "03 0D 3C 00" + Fe80_1 + Loopback + " 00 00 00 00 11 00 00 00" + Zeros(16)},
      {u"IPv6(::1,TCP)",
       "03 0D 3C 00" + Zeros(16) + Loopback + " 00 00 00 00 06 00 02 00" + Zeros(16)},
      {u"IPv6(::1,TCP,static,,0x140,bad)",
       "03 0D 3C 00" + Zeros(16) + Loopback + " 00 00 00 00 06 00 02 40" + Zeros(16)},
  });
}

// The option bits add up: CRC32C for the header gives 0x0002 and CHAP_UNI 0x1000, stored as 02 10.
// The LUN is stored high byte first, unlike the other numbers. A missing protocol or TCP gives 0,
// any other word 1, so lower-case "tcp" gives 1.
TEST_F(NetworkNodesTest, IscsiOptionsLunAndTargetName) {
  ExpectNodes({
      {u"iSCSI(iqn.x,1,0x102,CRC32C,None,CHAP_UNI,TCP)",
       "03 13 18 00 00 00 02 10 00 00 00 00 00 00 01 02 01 00 69 71 6E 2E 78 00"},
      {u"iSCSI(t,0x10002,1,None,CRC32C,None,tcp)",
       "03 13 14 00 01 00 08 08 00 00 00 00 00 00 00 01 02 00 74 00"},
      {u"iSCSI(t,0,0,crc32c,CRC32C ,CHAP_MUTUAL,TCP)", "03 13 14 00" + Zeros(14) + " 74 00"},
      {u"iSCSI(t)", "03 13 14 00" + Zeros(14) + " 74 00"},
      {u"iSCSI(t,0,0,,,,UDP)", "03 13 14 00 01 00" + Zeros(12) + " 74 00"},
      {u"iSCSI()", "03 13 13 00" + Zeros(15)},
      // Each character keeps its low 8 bits.
      {u"iSCSI(\u0141\u00E9)", "03 13 15 00" + Zeros(14) + " 41 E9 00"},
  });
}

// Values too wide for their field lose the high bits: 0x10FFF is stored as FF 0F and 0x101 as 01.
// A short or separated Bluetooth address becomes all zero.
TEST_F(NetworkNodesTest, SmallFixedNodes) {
  ExpectNodes({
      {u"Vlan(100)", "03 14 06 00 64 00"},
      {u"Vlan(0x10FFF)", "03 14 06 00 FF 0F"},
      {u"Bluetooth(A1B2C3D4E5F6)", "03 1B 0A 00 A1 B2 C3 D4 E5 F6"},
      {u"Bluetooth(A1B2C3D4E5)", "03 1B 0A 00 00 00 00 00 00 00"},
      {u"BluetoothLE(A1B2C3D4E5F6,1)", "03 1E 0B 00 A1 B2 C3 D4 E5 F6 01"},
      {u"BluetoothLE(A1-B2-C3-D4-E5-F6,0x101)", "03 1E 0B 00 00 00 00 00 00 00 01"},
  });
}

// The URI is its first parameter as 8-bit text, with no terminator.
TEST_F(NetworkNodesTest, UriHoldsItsFirstParameter) {
  // The length is the 4-byte header plus one byte per character, so an empty URI is a bare header.
  ExpectNodes({
      {u"Uri(abc)", "03 18 07 00 61 62 63"},
      {u"Uri(a,b)", "03 18 05 00 61"},
      {u"Uri()", "03 18 04 00"},
  });
}

// The field is always 32 bytes, padded with zeros. A name of 31 characters leaves one zero at the
// end; one of 32 or more fills it with no terminator.
TEST_F(NetworkNodesTest, WiFiSsidKeepsAtMostThirtyTwoCharacters) {
  const std::string Ssid32 =
      " 41 42 43 44 45 46 47 48 49 4A 4B 4C 4D 4E 4F 50 51 52 53 54 55 56 57 58 59 5A"
      " 30 31 32 33 34 35";
  ExpectNodes({
      {u"Wi-Fi(MyNet)", "03 1C 24 00 4D 79 4E 65 74" + Zeros(27)},
      {u"Wi-Fi(ABCDEFGHIJKLMNOPQRSTUVWXYZ01234)",
       "03 1C 24 00 41 42 43 44 45 46 47 48 49 4A 4B 4C 4D 4E 4F 50 51 52 53 54 55 56 57 58 59 5A"
       " 30 31 32 33 34 00"},
      {u"Wi-Fi(ABCDEFGHIJKLMNOPQRSTUVWXYZ012345)", "03 1C 24 00" + Ssid32},
      {u"Wi-Fi(ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456)", "03 1C 24 00" + Ssid32},
      {u"Wi-Fi(ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789abcd)", "03 1C 24 00" + Ssid32},
      {u"Wi-Fi()", "03 1C 24 00" + Zeros(32)},
  });
}

// The first server decides the family byte, and a later one of the other family stays zero. Each
// server takes 16 bytes after a 5-byte start, so three give 0x35. An empty entry between commas
// counts, but nothing after a final comma does.
TEST_F(NetworkNodesTest, DnsOneAddressFamilyForAllServers) {
  ExpectNodes({
      {u"Dns(10.0.0.1,10.0.0.2)",
       "03 1F 25 00 00 0A 00 00 01" + Zeros(12) + " 0A 00 00 02" + Zeros(12)},
      {u"Dns(fe80::1,::2)", "03 1F 25 00 01 FE 80" + Zeros(13) + " 01" + Zeros(15) + " 02"},
      {u"Dns(::1,10.0.0.1)", "03 1F 25 00 01" + Zeros(15) + " 01" + Zeros(16)},
      {u"Dns(10.0.0.1,::1)", "03 1F 25 00 00 0A 00 00 01" + Zeros(12) + Zeros(16)},
      {u"Dns(10.0.0.1,)", "03 1F 15 00 00 0A 00 00 01" + Zeros(12)},
      {u"Dns(a,,b)", "03 1F 35 00 00" + Zeros(48)},
      {u"Dns(host)", "03 1F 15 00 00" + Zeros(16)},
  });
  ExpectNoNode(u"Dns()");
}

// The builder makes two allocations, the copy it counts the servers in and
// the node; a failure of either ends it there, with nothing left behind.
TEST_F(NetworkNodesTest, DnsFailedCopyOrNodeAllocationLeaksNothing) {
  // These live outside the lambdas because the first one fills them in and the second one checks
  // them after each run.
  EFI_STATUS Status = EFI_SUCCESS;
  EFI_DEVICE_PATH_PROTOCOL *Node = nullptr;
  uint64_t Allocations = 0;
  const uint64_t Fired = SweepFaults(
      Firmware, FaultSite::Allocations(),
      [&] {
        // The builder takes writable text, so each run starts from a fresh copy.
        std::u16string Text = u"10.0.0.1,10.0.0.2";
        Node = nullptr;
        const uint64_t CallsBefore = Pool().AllocationCalls();
        Status = TextToDnsNode(Text.data(), &Node);
        // The pool's counter runs on from one run to the next, so only the difference belongs to
        // this call.
        Allocations = Pool().AllocationCalls() - CallsBefore;
      },
      [&](const InjectedFault &Fault, bool FiredNow) {
        if (FiredNow) {
          EXPECT_EQ(Status, EFI_OUT_OF_RESOURCES);
          EXPECT_EQ(Node, nullptr);
          // If allocation N fails, exactly N calls must have been made: one when the copy fails,
          // two when the node does.
          EXPECT_EQ(Allocations, Fault.N) << "allocated on after the failure";
        } else {
          EXPECT_EQ(Status, EFI_SUCCESS);
          EXPECT_EQ(HexText(NodeBytes(Node)),
                    HexText(HexBytes("03 1F 25 00 00 0A 00 00 01" + Zeros(12) + " 0A 00 00 02" +
                                     Zeros(12))));
          // The node has to be freed before the check for live blocks, which applies to failed and
          // successful runs alike.
          PoolFree(Node);
        }
        EXPECT_EQ(Pool().LiveBlocks(), 0u);
      });
  // Two fired faults confirm the two allocations; another one in the builder would raise this
  // number.
  EXPECT_EQ(Fired, 2u);
}

}  // namespace
