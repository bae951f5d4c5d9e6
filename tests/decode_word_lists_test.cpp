// The words that the converter's code tests for (tested_words.inc) against
// the converter and the decoder: each word gives the field its case says,
// worked out by hand from the node layout, and the decoder writes the word
// back where it writes words for that field.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "decode_support.h"
#include "host/decode/device_path_decoder.h"
#include "host/decode/word_lists.h"
#include "uefi/device_path_media.h"
#include "uefi/device_path_messaging.h"

namespace {

struct WordCase {
  std::string_view List;
  std::string_view Word;
  // A node text with the word as parameter Param, counted from 0.
  std::u16string Text;
  size_t Param;
  // The field that the word decides: Width bytes at Offset, little-endian.
  size_t Offset;
  size_t Width;
  uint64_t Field;
  // True when the decoder writes the word for the field's value.
  bool WrittenBack;
};

const std::u16string kGuid = u"D487DDB4-008B-11D9-AFDC-001083FFCA4D";

// SAS topology with location External (bit 5), connection Expanded (bit 6)
// and drive bay 5: a bay (2) holding bay number 4 in bits 8 to 15; SATA adds
// bit 4. Login options: header digest bit 1, data digest bit 3, no
// authentication bit 11, one-way CHAP bit 12.
const std::vector<WordCase> &Cases() {
  static const std::vector<WordCase> List = {
      {"SasDeviceType", "NoTopology", u"SAS(1,2,3,NoTopology,External,Expanded,5)", 3,
       offsetof(SAS_DEVICE_PATH, DeviceTopology), 2, 0x0000, true},
      {"SasDeviceType", "SAS", u"SAS(1,2,3,SAS,External,Expanded,5)", 3,
       offsetof(SAS_DEVICE_PATH, DeviceTopology), 2, 0x0462, true},
      {"SasDeviceType", "SATA", u"SAS(1,2,3,SATA,External,Expanded,5)", 3,
       offsetof(SAS_DEVICE_PATH, DeviceTopology), 2, 0x0472, true},
      {"Ipv4AddressType", "DHCP", u"IPv4(1.2.3.4,TCP,DHCP)", 2,
       offsetof(IPv4_DEVICE_PATH, StaticIpAddress), 1, 0, true},
      {"Ipv4AddressType", "Static", u"IPv4(1.2.3.4,TCP,Static)", 2,
       offsetof(IPv4_DEVICE_PATH, StaticIpAddress), 1, 1, true},
      {"Ipv6Origin", "Static", u"IPv6(::1,TCP,Static)", 2,
       offsetof(IPv6_DEVICE_PATH, IpAddressOrigin), 1, 0, true},
      {"Ipv6Origin", "StatelessAutoConfigure", u"IPv6(::1,TCP,StatelessAutoConfigure)", 2,
       offsetof(IPv6_DEVICE_PATH, IpAddressOrigin), 1, 1, true},
      {"Ipv6Origin", "StatefulAutoConfigure", u"IPv6(::1,TCP,StatefulAutoConfigure)", 2,
       offsetof(IPv6_DEVICE_PATH, IpAddressOrigin), 1, 2, true},
      {"IscsiDigest", "None", u"iSCSI(T,0,0,None,CRC32C,CHAP_BI,TCP)", 3,
       offsetof(ISCSI_DEVICE_PATH, LoginOption), 2, 0x0008, true},
      {"IscsiDigest", "CRC32C", u"iSCSI(T,0,0,CRC32C,None,CHAP_BI,TCP)", 3,
       offsetof(ISCSI_DEVICE_PATH, LoginOption), 2, 0x0002, true},
      {"IscsiDigest", "CRC32C", u"iSCSI(T,0,0,None,CRC32C,CHAP_BI,TCP)", 4,
       offsetof(ISCSI_DEVICE_PATH, LoginOption), 2, 0x0008, true},
      {"IscsiAuthentication", "CHAP_BI", u"iSCSI(T,0,0,None,None,CHAP_BI,TCP)", 5,
       offsetof(ISCSI_DEVICE_PATH, LoginOption), 2, 0x0000, true},
      {"IscsiAuthentication", "None", u"iSCSI(T,0,0,None,None,None,TCP)", 5,
       offsetof(ISCSI_DEVICE_PATH, LoginOption), 2, 0x0800, true},
      {"IscsiAuthentication", "CHAP_UNI", u"iSCSI(T,0,0,CRC32C,None,CHAP_UNI,TCP)", 5,
       offsetof(ISCSI_DEVICE_PATH, LoginOption), 2, 0x1002, true},
      {"IscsiProtocol", "TCP", u"iSCSI(T,0,0,None,None,CHAP_BI,TCP)", 6,
       offsetof(ISCSI_DEVICE_PATH, NetworkProtocol), 2, 0, true},
      {"IscsiProtocol", "UDP", u"iSCSI(T,0,0,None,None,CHAP_BI,UDP)", 6,
       offsetof(ISCSI_DEVICE_PATH, NetworkProtocol), 2, 1, true},
      // Written back as the numbers they stand for.
      {"UartDefault", "DEFAULT", u"Uart(DEFAULT,7,N,1)", 0, offsetof(UART_DEVICE_PATH, BaudRate), 8,
       115200, false},
      {"UartDefault", "DEFAULT", u"Uart(9600,DEFAULT,N,1)", 1, offsetof(UART_DEVICE_PATH, DataBits),
       1, 8, false},
      {"HdSignature", "MBR", u"HD(1,MBR,0x12345678,0x800,0x1000)", 1,
       offsetof(HARDDRIVE_DEVICE_PATH, SignatureType), 1, 1, true},
      {"HdSignature", "GPT", u"HD(1,GPT," + kGuid + u",0x800,0x1000)", 1,
       offsetof(HARDDRIVE_DEVICE_PATH, SignatureType), 1, 2, true},
  };
  return List;
}

// The parameters of a keyword node text that holds no "," of its own
// inside a parameter.
std::vector<std::u16string> ParamsOf(const std::u16string &Text) {
  std::vector<std::u16string> Params;
  size_t Begin = Text.find(u'(') + 1;
  for (;;) {
    size_t End = Text.find_first_of(u",)", Begin);
    Params.push_back(Text.substr(Begin, End - Begin));
    if (End == std::u16string::npos || Text[End] == u')') {
      return Params;
    }
    Begin = End + 1;
  }
}

uint64_t FieldOf(const ByteVector &Node, size_t Offset, size_t Width) {
  uint64_t Value = 0;
  for (size_t Index = Width; Index > 0; Index--) {
    Value = (Value << 8) | Node.at(Offset + Index - 1);
  }
  return Value;
}

class DecodeWordListsTest : public DecodeTest {};

TEST_F(DecodeWordListsTest, EveryWordHasACaseAndEveryCaseAWord) {
  for (const devpath::TestedWordRow &Row : devpath::kTestedWordRows) {
    bool Covered = false;
    for (const WordCase &Case : Cases()) {
      Covered = Covered || (Case.List == Row.List && Case.Word == Row.Entry.Text);
    }
    EXPECT_TRUE(Covered) << Row.List << " " << Row.Entry.Text;
  }
  for (const WordCase &Case : Cases()) {
    bool Listed = false;
    for (const devpath::TestedWordRow &Row : devpath::kTestedWordRows) {
      Listed = Listed || (Case.List == Row.List && Case.Word == Row.Entry.Text);
    }
    EXPECT_TRUE(Listed) << Case.List << " " << Case.Word;
  }
}

TEST_F(DecodeWordListsTest, EachWordGivesItsFieldAndIsWrittenBack) {
  for (const WordCase &Case : Cases()) {
    SCOPED_TRACE(Shown(Case.Text));
    ASSERT_EQ(std::u16string(Case.Word.begin(), Case.Word.end()),
              ParamsOf(Case.Text).at(Case.Param));
    std::optional<ByteVector> Node = ConvertNode(Case.Text);
    ASSERT_TRUE(Node.has_value());
    EXPECT_EQ(FieldOf(*Node, Case.Offset, Case.Width), Case.Field);
    pi::Expected<std::u16string> Decoded = devpath::DecodeDeviceNode(*Node);
    ASSERT_TRUE(Decoded.Ok());
    std::vector<std::u16string> Params = ParamsOf(*Decoded);
    ASSERT_GT(Params.size(), Case.Param) << Shown(*Decoded);
    EXPECT_EQ(Params[Case.Param] == std::u16string(Case.Word.begin(), Case.Word.end()),
              Case.WrittenBack)
        << Shown(*Decoded);
  }
}

}  // namespace
