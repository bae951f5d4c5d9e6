#include <gtest/gtest.h>

#include <functional>
#include <span>
#include <string>

#include "pool_fixture.h"
#include "support/address_text.h"
#include "test_bytes.h"
#include "test_text.h"
#include "uefi/status.h"

namespace {

// No expected address contains this value, so a byte that was never written can't pass for a
// parsed one.
constexpr uint8_t kUntouched = 0xEE;

// An expectation: a status and, on success, the bytes written.
struct AddressCase {
  std::u16string Text;
  EFI_STATUS Status;
  // Null for a refused text, in which case the buffer must still hold the marker throughout.
  const char *Bytes;
};

// Each text parsed into Size bytes that start out untouched: the status, and
// the bytes written on success; on failure nothing is written.
void ExpectAddresses(std::span<const AddressCase> Cases, size_t Size,
                     const std::function<EFI_STATUS(const CHAR16 *, UINT8 *)> &Parse) {
  for (const AddressCase &C : Cases) {
    SCOPED_TRACE(Narrow(C.Text));
    ByteVector Address(Size, kUntouched);
    EXPECT_EQ(Parse(C.Text.c_str(), Address.data()), C.Status);
    // The vectors are compared with their sizes, so an expectation of a length other than Size
    // fails too.
    EXPECT_EQ(Address, C.Bytes ? HexBytes(C.Bytes) : ByteVector(Size, kUntouched));
  }
}

using AddressTextTest = PoolTest;

// Length counts characters, so 4 of them need 2 destination bytes and an odd 3 is invalid. The
// room is checked before the digits: "0a1" with length 4 is too small for 1 byte, but unsupported
// once 2 bytes are offered. Characters beyond Length are ignored, as the "cc" of "0a1Bcc" shows.
// In "0a1g" the first pair is good, yet its byte must not reach the destination.
TEST_F(AddressTextTest, HexTextToBytesChecksLengthRoomAndDigits) {
  struct Case {
    std::u16string Text;
    UINT64 Length;
    UINT64 DestinationSize;
    EFI_STATUS Status;
    const char *Destination;  // all four destination bytes afterwards
  };
  const Case Cases[] = {
      {u"0a1B", 4, 2, EFI_SUCCESS, "0A 1B EE EE"},
      {u"0a1Bcc", 4, 4, EFI_SUCCESS, "0A 1B EE EE"},
      {u"ff00ABcd", 8, 4, EFI_SUCCESS, "FF 00 AB CD"},
      {u"0a1B", 0, 0, EFI_SUCCESS, "EE EE EE EE"},
      {u"0a1B", 4, 1, EFI_BUFFER_TOO_SMALL, "EE EE EE EE"},
      {u"0a1", 4, 1, EFI_BUFFER_TOO_SMALL, "EE EE EE EE"},
      {u"0a1", 4, 2, EFI_UNSUPPORTED, "EE EE EE EE"},
      {u"0a1g", 4, 2, EFI_UNSUPPORTED, "EE EE EE EE"},
      {u"0a 1B", 4, 2, EFI_UNSUPPORTED, "EE EE EE EE"},
      {u"0a1B", 3, 2, EFI_INVALID_PARAMETER, "EE EE EE EE"},
  };
  for (const Case &C : Cases) {
    SCOPED_TRACE(testing::Message() << "'" << Narrow(C.Text) << "' length " << C.Length << " into "
                                    << C.DestinationSize);
    // The buffer has four bytes whatever DestinationSize says, so a write beyond the stated room
    // shows up as a lost marker.
    ByteVector Destination(4, kUntouched);
    EXPECT_EQ(HexTextToBytes(C.Text.c_str(), C.Length, Destination.data(), C.DestinationSize),
              C.Status);
    EXPECT_EQ(Destination, HexBytes(C.Destination));
  }
  // With valid length and room, only the null pointer can be the reason for the refusal.
  UINT8 Byte = kUntouched;
  EXPECT_EQ(HexTextToBytes(nullptr, 2, &Byte, 1), EFI_INVALID_PARAMETER);
  EXPECT_EQ(HexTextToBytes(u"00", 2, nullptr, 1), EFI_INVALID_PARAMETER);
  EXPECT_EQ(Byte, kUntouched);
}

// The first three fields are stored little-endian and the last eight bytes in text order: D487DDB4
// becomes B4 DD 87 D4, while AFDC stays AF DC. Text after the last digit is left alone, so a GUID
// can be read from the middle of a path text. A leading brace, a group that is one digit short, or
// a wrong or absent dash is refused.
TEST_F(AddressTextTest, TextToGuid) {
  const char *Expected = "B4 DD 87 D4 8B 00 D9 11 AF DC 00 10 83 FF CA 4D";
  const AddressCase Cases[] = {
      {u"D487DDB4-008B-11D9-AFDC-001083FFCA4D", EFI_SUCCESS, Expected},
      {u"d487ddb4-008b-11d9-afdc-001083ffca4d", EFI_SUCCESS, Expected},
      {u"D487DDB4-008B-11D9-AFDC-001083FFCA4D)/Pci(0,0)", EFI_SUCCESS, Expected},
      {u"{D487DDB4-008B-11D9-AFDC-001083FFCA4D}", EFI_UNSUPPORTED, nullptr},
      {u"D487DDB-008B-11D9-AFDC-001083FFCA4D", EFI_UNSUPPORTED, nullptr},
      {u"D487DDB4-08B-11D9-AFDC-001083FFCA4D", EFI_UNSUPPORTED, nullptr},
      {u"D487DDB4-008B-11D9-AFD-001083FFCA4D", EFI_UNSUPPORTED, nullptr},
      {u"D487DDB4-008B-11D9-AFDC-001083FFCA4", EFI_UNSUPPORTED, nullptr},
      {u"D487DDB4_008B-11D9-AFDC-001083FFCA4D", EFI_UNSUPPORTED, nullptr},
      {u"D487DDB4-008B-11D9-AFDC001083FFCA4D", EFI_UNSUPPORTED, nullptr},
      {u"D487DDB4-008B-11D9-AFDC-001083FFCG4D", EFI_UNSUPPORTED, nullptr},
      {u"", EFI_UNSUPPORTED, nullptr},
  };
  // The wrapper gives TextToGuid the byte-pointer signature the helper calls, so the GUID is
  // compared as it lies in memory.
  ExpectAddresses(Cases, sizeof(EFI_GUID), [](const CHAR16 *Text, UINT8 *Guid) {
    return TextToGuid(Text, reinterpret_cast<EFI_GUID *>(Guid));
  });
  EFI_GUID Guid{};
  EXPECT_EQ(TextToGuid(nullptr, &Guid), EFI_INVALID_PARAMETER);
  EXPECT_EQ(TextToGuid(u"D487DDB4-008B-11D9-AFDC-001083FFCA4D", nullptr), EFI_INVALID_PARAMETER);
}

// Reads the same GUID back as integers, which ties the byte order checked above to the field
// values. The status is asserted because the fields mean nothing after a failed parse.
TEST_F(AddressTextTest, TextToGuidFillsTheFields) {
  EFI_GUID Guid{};
  ASSERT_EQ(TextToGuid(u"D487DDB4-008B-11D9-AFDC-001083FFCA4D", &Guid), EFI_SUCCESS);
  EXPECT_EQ(Guid.Data1, 0xD487DDB4u);
  EXPECT_EQ(Guid.Data2, 0x008Bu);
  EXPECT_EQ(Guid.Data3, 0x11D9u);
  EXPECT_EQ(BytesAt(Guid.Data4, 8), HexBytes("AF DC 00 10 83 FF CA 4D"));
}

TEST_F(AddressTextTest, TextToIpv4) {
  const AddressCase Cases[] = {
      {u"192.168.0.1", EFI_SUCCESS, "C0 A8 00 01"},
      {u"192.168.0.1/24", EFI_SUCCESS, "C0 A8 00 01"},
      {u"192.168.0.1/32", EFI_SUCCESS, "C0 A8 00 01"},
      {u"192.168.0.1/", EFI_SUCCESS, "C0 A8 00 01"},
      {u"192.168.0.1/x", EFI_SUCCESS, "C0 A8 00 01"},
      {u"010.1.1.1", EFI_SUCCESS, "0A 01 01 01"},
      {u"0.0.0.0", EFI_SUCCESS, "00 00 00 00"},
      {u"255.255.255.255", EFI_SUCCESS, "FF FF FF FF"},
      {u"1.2.3.4.5", EFI_SUCCESS, "01 02 03 04"},
      {u"1.2.3.4,tail", EFI_SUCCESS, "01 02 03 04"},
      {u"1.2.3.4//40", EFI_SUCCESS, "01 02 03 04"},
      {u"1.2.3.4/24/16", EFI_SUCCESS, "01 02 03 04"},
      {u"1.2.3.4/24/40", EFI_UNSUPPORTED, nullptr},
      {u"192.168.0.1/33", EFI_UNSUPPORTED, nullptr},
      {u"192.168.256.1", EFI_UNSUPPORTED, nullptr},
      {u"192.168.0", EFI_UNSUPPORTED, nullptr},
      {u"192.168.0.", EFI_UNSUPPORTED, nullptr},
      {u"192.168..1", EFI_UNSUPPORTED, nullptr},
      {u"192,168.0.1", EFI_UNSUPPORTED, nullptr},
      {u" 192.168.0.1", EFI_UNSUPPORTED, nullptr},
      {u"99999999999999999999.1.1.1", EFI_UNSUPPORTED, nullptr},
      // Leading zeros, however many, leave an octet or a prefix its value.
      {u"0000000000000000000000001.2.3.4", EFI_SUCCESS, "01 02 03 04"},
      {u"1.2.3.000000000000000000000000255", EFI_SUCCESS, "01 02 03 FF"},
      {u"0000000000000000000000256.1.1.1", EFI_UNSUPPORTED, nullptr},
      {u"1.2.3.4/000000000000000000000032", EFI_SUCCESS, "01 02 03 04"},
      {u"1.2.3.4/0033", EFI_UNSUPPORTED, nullptr},
      {u"1.2.3.2550", EFI_UNSUPPORTED, nullptr},
      {u"", EFI_UNSUPPORTED, nullptr},
  };
  ExpectAddresses(Cases, 4, TextToIpv4);
  UINT8 Address[4] = {};
  EXPECT_EQ(TextToIpv4(nullptr, Address), EFI_INVALID_PARAMETER);
  EXPECT_EQ(TextToIpv4(u"1.2.3.4", nullptr), EFI_INVALID_PARAMETER);
}

// Groups are written high byte first, and "::" is filled with as many zero groups as are lacking:
// "1:2:3::6:7:8" has six, so two are added. Eight groups leave nothing for "::" to stand for,
// which is why "1::2:3:4:5:6:7:8" is refused. A ninth group is ignored. Unlike in IPv4 text, a '/'
// must be followed by a number, here of at most 128.
TEST_F(AddressTextTest, TextToIpv6) {
  const char *Zeros = "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00";
  const char *OneThenZeros = "00 01 00 00 00 00 00 00 00 00 00 00 00 00 00 00";
  const char *OneToEight = "00 01 00 02 00 03 00 04 00 05 00 06 00 07 00 08";
  const AddressCase Cases[] = {
      {u"::", EFI_SUCCESS, Zeros},
      {u"::1", EFI_SUCCESS, "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 01"},
      {u"1::", EFI_SUCCESS, OneThenZeros},
      {u"fe80::1:2", EFI_SUCCESS, "FE 80 00 00 00 00 00 00 00 00 00 00 00 01 00 02"},
      {u"FE80:0:0:0:ABCD:ef01:2345:6789", EFI_SUCCESS,
       "FE 80 00 00 00 00 00 00 AB CD EF 01 23 45 67 89"},
      {u"1:2:3:4:5:6:7:8", EFI_SUCCESS, OneToEight},
      {u"1:2:3:4:5:6:7:8:9", EFI_SUCCESS, OneToEight},
      {u"1:2:3:4:5:6:7:8/128", EFI_SUCCESS, OneToEight},
      {u"1:2:3::6:7:8", EFI_SUCCESS, "00 01 00 02 00 03 00 00 00 00 00 06 00 07 00 08"},
      {u"0001::00ff", EFI_SUCCESS, "00 01 00 00 00 00 00 00 00 00 00 00 00 00 00 FF"},
      {u"::/0", EFI_SUCCESS, Zeros},
      {u"1::/64", EFI_SUCCESS, OneThenZeros},
      {u"1::)", EFI_SUCCESS, OneThenZeros},
      // The dotted IPv4 tail is no part of the address: reading stops at '.'.
      {u"::ffff:1.2.3.4", EFI_SUCCESS, "00 00 00 00 00 00 00 00 00 00 00 00 FF FF 00 01"},
      {u"1:2:3:4:5:6:7", EFI_UNSUPPORTED, nullptr},
      {u"1::2:3:4:5:6:7:8", EFI_UNSUPPORTED, nullptr},
      {u"1::2::3", EFI_UNSUPPORTED, nullptr},
      {u":1", EFI_UNSUPPORTED, nullptr},
      {u"1:", EFI_UNSUPPORTED, nullptr},
      {u"abcde::", EFI_UNSUPPORTED, nullptr},
      {u"1::/129", EFI_UNSUPPORTED, nullptr},
      {u"1::/", EFI_UNSUPPORTED, nullptr},
      {u"1::/a", EFI_UNSUPPORTED, nullptr},
      {u"1:2/64", EFI_UNSUPPORTED, nullptr},
      {u"1/64", EFI_UNSUPPORTED, nullptr},
      {u"g::", EFI_UNSUPPORTED, nullptr},
      {u"", EFI_UNSUPPORTED, nullptr},
  };
  ExpectAddresses(Cases, 16, TextToIpv6);
  UINT8 Address[16] = {};
  EXPECT_EQ(TextToIpv6(nullptr, Address), EFI_INVALID_PARAMETER);
  EXPECT_EQ(TextToIpv6(u"::", nullptr), EFI_INVALID_PARAMETER);
}

}  // namespace
