// Size limits of everything that takes outside text: each variable-length
// node at the largest size its 16-bit Length can hold, one past it, and at the
// first size where a Length computed in 16 bits would wrap round to a
// plausible small value; numeric text at the 1,000,000-character limit; and
// texts built to make the converter work hard (many nodes, deep parentheses).
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "devpath_text/devpath_text.h"
#include "pool_fixture.h"
#include "support/address_text.h"
#include "support/device_path.h"
#include "support/memory.h"
#include "support/text_number.h"
#include "test_bytes.h"
#include "uefi/status.h"

namespace {

constexpr size_t kMaxLength = 0xFFFF;
constexpr size_t kNumericLimit = 1000000;
const char16_t *const kGuidText = u"D487DDB4-008B-11D9-AFDC-001083FFCA4D";

std::u16string Repeat(const std::u16string &Piece, size_t Count) {
  std::u16string Text;
  Text.reserve(Piece.size() * Count);
  for (size_t Index = 0; Index < Count; Index++) {
    Text += Piece;
  }
  return Text;
}

// Count pieces joined by commas.
std::u16string List(const std::u16string &Piece, size_t Count) {
  std::u16string Text = Repeat(Piece + u",", Count);
  Text.pop_back();
  return Text;
}

ByteVector Tail(const ByteVector &Bytes, size_t Count) {
  return ByteVector(Bytes.end() - static_cast<ptrdiff_t>(Count), Bytes.end());
}

class LimitsTest : public PoolTest {
 protected:
  // The node's bytes, empty for null; the node must fill its block exactly.
  ByteVector Node(const std::u16string &Text) {
    EFI_DEVICE_PATH_PROTOCOL *Result = ConvertTextToDeviceNode(Text.c_str());
    ByteVector Bytes = NodeBytes(Result);
    if (Result != nullptr) {
      EXPECT_EQ(Pool().BlockSize(Result), Bytes.size()) << "Length and allocation differ";
    }
    PoolFree(Result);
    EXPECT_EQ(Pool().LiveBlocks(), 0u);
    return Bytes;
  }

  // The path's bytes, empty for null; the path must be well formed and fill
  // its block exactly.
  ByteVector Path(const std::u16string &Text) {
    EFI_DEVICE_PATH_PROTOCOL *Result = ConvertTextToDevicePath(Text.c_str());
    ByteVector Bytes;
    if (Result != nullptr) {
      EXPECT_TRUE(DevicePathIsWellFormed(Result));
      Bytes = PathBytes(Result);
      EXPECT_EQ(GetDevicePathSize(Result), Bytes.size());
      EXPECT_EQ(Pool().BlockSize(Result), Bytes.size());
    }
    PoolFree(Result);
    EXPECT_EQ(Pool().LiveBlocks(), 0u);
    return Bytes;
  }
};

// One variable-length node kind: its text for a given count of variable
// units (characters, bytes or entries), the Length that count needs, the
// largest count that fits, and the bytes its node ends with at that count.
struct LimitCase {
  const char *Name;
  std::function<std::u16string(size_t)> Text;
  std::function<size_t(size_t)> Length;
  size_t Limit;
  ByteVector LastBytes;
};

std::vector<LimitCase> LimitCases() {
  auto Vendor = [](const char16_t *Keyword) {
    return [Keyword](size_t Bytes) {
      return std::u16string(Keyword) + u"(" + kGuidText + u"," + Repeat(u"AB", Bytes) + u")";
    };
  };
  auto VendorLength = [](size_t Bytes) { return 20 + Bytes; };
  return {
      {"file path (characters)", [](size_t Count) { return std::u16string(Count, u'a'); },
       [](size_t Count) { return 2 * (Count + 3); }, 32764, HexBytes("61 00 00 00")},
      {"generic data (bytes)", [](size_t Count) { return u"Msg(1," + Repeat(u"AB", Count) + u")"; },
       [](size_t Count) { return 4 + Count; }, 65531, HexBytes("AB AB")},
      {"VenHw data (bytes)", Vendor(u"VenHw"), VendorLength, 65515, HexBytes("AB AB")},
      {"VenMsg data (bytes)", Vendor(u"VenMsg"), VendorLength, 65515, HexBytes("AB AB")},
      {"VenMedia data (bytes)", Vendor(u"VenMedia"), VendorLength, 65515, HexBytes("AB AB")},
      {"AcpiEx strings (characters in all)",
       [](size_t Count) {
         size_t Third = Count / 3;
         return u"AcpiEx(PNP0A03,PNP0A08,5," + std::u16string(Third, u'h') + u"," +
                std::u16string(Third, u'c') + u"," + std::u16string(Count - 2 * Third, u'u') + u")";
       },
       [](size_t Count) { return 19 + Count; }, 65516, HexBytes("63 63 00")},
      {"AcpiExp UID string (characters)",
       [](size_t Count) { return u"AcpiExp(PNP0A03,0," + std::u16string(Count, u'u') + u")"; },
       [](size_t Count) { return 19 + Count; }, 65516, HexBytes("75 00 00")},
      {"AcpiAdr (addresses)", [](size_t Count) { return u"AcpiAdr(" + List(u"7", Count) + u")"; },
       [](size_t Count) { return 4 + 4 * Count; }, 16382, HexBytes("07 00 00 00 07 00 00 00")},
      {"UsbWwid serial number (characters)",
       [](size_t Count) { return u"UsbWwid(1,2,3," + std::u16string(Count, u'S') + u")"; },
       [](size_t Count) { return 10 + 2 * Count; }, 32762, HexBytes("53 00 53 00")},
      {"UsbWwid quoted serial number (characters)",
       [](size_t Count) { return u"UsbWwid(1,2,3,\"" + std::u16string(Count, u'S') + u"\")"; },
       [](size_t Count) { return 10 + 2 * Count; }, 32762, HexBytes("53 00 53 00")},
      {"iSCSI target name (characters)",
       [](size_t Count) { return u"iSCSI(" + std::u16string(Count, u't') + u")"; },
       [](size_t Count) { return 19 + Count; }, 65516, HexBytes("74 74 00")},
      {"Dns (addresses)", [](size_t Count) { return u"Dns(" + List(u"1.2.3.4", Count) + u")"; },
       [](size_t Count) { return 5 + 16 * Count; }, 4095,
       HexBytes("01 02 03 04 00 00 00 00 00 00 00 00 00 00 00 00")},
      {"BBS description (characters)",
       [](size_t Count) { return u"BBS(HD," + std::u16string(Count, u'd') + u",0)"; },
       [](size_t Count) { return 9 + Count; }, 65526, HexBytes("64 64 00")},
  };
}

// The first count past the limit whose Length, cut to 16 bits, would look
// like a real node (4 or more): a builder that sized its node that way would
// write far past it.
size_t FirstWrappingCount(const LimitCase &Case) {
  size_t Count = Case.Limit + 1;
  while (Case.Length(Count) % 0x10000 < 4) {
    Count++;
  }
  return Count;
}

TEST_F(LimitsTest, VariableLengthNodesFitAtTheirLimitAndAreRefusedPastIt) {
  for (const LimitCase &Case : LimitCases()) {
    SCOPED_TRACE(Case.Name);
    ASSERT_LE(Case.Length(Case.Limit), kMaxLength);
    ASSERT_GT(Case.Length(Case.Limit + 1), kMaxLength);

    ByteVector AtLimit = Node(Case.Text(Case.Limit));
    ASSERT_EQ(AtLimit.size(), Case.Length(Case.Limit));
    EXPECT_EQ(HexText(Tail(AtLimit, Case.LastBytes.size())), HexText(Case.LastBytes));

    EXPECT_EQ(Node(Case.Text(Case.Limit + 1)).size(), 0u) << "one past the limit";
    size_t Wrapping = FirstWrappingCount(Case);
    EXPECT_EQ(Node(Case.Text(Wrapping)).size(), 0u)
        << "at " << Wrapping << ", Length modulo 2^16 is " << Case.Length(Wrapping) % 0x10000;

    // Within a path: the node at its limit is there; one past it, there is
    // no path at all.
    const std::u16string Before = u"PciRoot(0x0)/";
    const std::u16string After = u"/Pci(0x1,0x0)";
    EXPECT_EQ(Path(Before + Case.Text(Case.Limit) + After).size(),
              12 + Case.Length(Case.Limit) + 6 + 4);
    EXPECT_EQ(Path(Before + Case.Text(Case.Limit + 1) + After).size(), 0u) << "one past the limit";
  }
}

// Generic data drops an odd last digit, vendor data rounds it up: the same
// 131,031 digits fit one and not the other.
TEST_F(LimitsTest, OddDataDigitsCountTowardsTheLimitAsEachNodeSizesThem) {
  const std::u16string Digits = Repeat(u"AB", 65515) + u"A";
  EXPECT_EQ(Node(u"VenHw(" + std::u16string(kGuidText) + u"," + Digits + u")").size(), 0u);
  EXPECT_EQ(Node(u"Msg(1," + Digits + u")").size(), 4u + 65515u);
  const std::u16string GenericDigits = Repeat(u"AB", 65531) + u"A";
  EXPECT_EQ(Node(u"Msg(1," + GenericDigits + u")").size(), kMaxLength);
}

// A path may be larger than any node: only nodes have a 16-bit Length.
TEST_F(LimitsTest, PathAroundTheLargestFilePathNode) {
  const std::u16string AtLimit(32764, u'a');
  ByteVector Bytes = Path(u"PciRoot(0x0)/" + AtLimit);
  ASSERT_EQ(Bytes.size(), 12u + 65534u + 4u);
  EXPECT_EQ(HexText(Tail(Bytes, 8)), "61 00 00 00 7F FF 04 00");
  // A node that does not fit fails the whole path: without it the path would
  // name another device.
  EXPECT_EQ(HexText(Path(u"PciRoot(0x0)/" + AtLimit + u"a/Pci(0x1,0x0)")), "");
}

TEST_F(LimitsTest, UriIsCutToWhatItsLengthCanHold) {
  auto UriText = [](size_t Count) {
    std::u16string Text;
    for (size_t Index = 0; Index < Count; Index++) {
      Text += static_cast<char16_t>(u'0' + Index % 10);
    }
    return Text;
  };
  for (size_t Count : {size_t{65531}, size_t{65532}, size_t{100000}}) {
    SCOPED_TRACE(Count);
    std::u16string Uri = UriText(Count);
    ByteVector Bytes = Node(u"Uri(" + Uri + u")");
    ASSERT_EQ(Bytes.size(), kMaxLength);
    EXPECT_EQ(HexText(ByteVector(Bytes.begin(), Bytes.begin() + 4)), "03 18 FF FF");
    ByteVector Expected(Uri.begin(), Uri.begin() + 65531);
    EXPECT_TRUE(ByteVector(Bytes.begin() + 4, Bytes.end()) == Expected)
        << "the first 65,531 characters";
  }
}

// The numeric conversions read texts of up to 1,000,000 characters and refuse
// longer ones without writing anything.
TEST_F(LimitsTest, NumericTextAtTheLengthLimitAndOnePast) {
  const std::u16string Decimal = std::u16string(kNumericLimit - 1, u'0') + u"7";
  const std::u16string Hexadecimal = std::u16string(kNumericLimit - 1, u'0') + u"F";
  const std::u16string DecimalPast = u"0" + Decimal;
  const std::u16string HexadecimalPast = u"0" + Hexadecimal;
  ASSERT_EQ(Decimal.size(), kNumericLimit);

  const CHAR16 *End = nullptr;
  UINT64 Value = 0;
  EXPECT_EQ(DecTextToUint(Decimal.c_str(), &End, &Value), EFI_SUCCESS);
  EXPECT_EQ(Value, 7u);
  EXPECT_EQ(End, Decimal.c_str() + kNumericLimit);
  EXPECT_EQ(HexTextToUint(Hexadecimal.c_str(), &End, &Value), EFI_SUCCESS);
  EXPECT_EQ(Value, 15u);
  EXPECT_EQ(End, Hexadecimal.c_str() + kNumericLimit);

  const CHAR16 *const Untouched = u"untouched";
  End = Untouched;
  Value = 1234;
  EXPECT_EQ(DecTextToUint(DecimalPast.c_str(), &End, &Value), EFI_INVALID_PARAMETER);
  EXPECT_EQ(HexTextToUint(HexadecimalPast.c_str(), &End, &Value), EFI_INVALID_PARAMETER);
  EXPECT_EQ(End, Untouched);
  EXPECT_EQ(Value, 1234u);

  EXPECT_EQ(HexTextToUintLenient(Hexadecimal.c_str()), 15u);
  EXPECT_EQ(HexTextToUintLenient(HexadecimalPast.c_str()), 0u);
  EXPECT_EQ(ParamToUint(Decimal.c_str()), 7u);
  EXPECT_EQ(ParamToUint(DecimalPast.c_str()), 0u);
  const std::u16string Prefixed = u"0x" + Hexadecimal.substr(2);
  EXPECT_EQ(ParamToUint(Prefixed.c_str()), 15u);
  EXPECT_EQ(ParamToUint((u"0" + Prefixed).c_str()), 0u);
  UINT8 Field[8] = {};
  ParamToUint64(Decimal.c_str(), Field);
  EXPECT_EQ(HexText(BytesAt(Field, 8)), "07 00 00 00 00 00 00 00");
  ParamToUint64(DecimalPast.c_str(), Field);
  EXPECT_EQ(HexText(BytesAt(Field, 8)), "00 00 00 00 00 00 00 00");
}

// With no terminator among the first 1,000,001 characters, nothing past them
// is read: the text below is a block of exactly that many characters.
TEST_F(LimitsTest, UnterminatedTextIsNotReadPastTheLimit) {
  std::vector<CHAR16> Unterminated(kNumericLimit + 1, u'1');
  Unterminated.shrink_to_fit();
  UINT64 Value = 99;
  EXPECT_EQ(DecTextToUint(Unterminated.data(), nullptr, &Value), EFI_INVALID_PARAMETER);
  EXPECT_EQ(HexTextToUint(Unterminated.data(), nullptr, &Value), EFI_INVALID_PARAMETER);
  EXPECT_EQ(Value, 99u);
  EXPECT_EQ(HexTextToUintLenient(Unterminated.data()), 0u);
  EXPECT_EQ(BoundedStrLen(Unterminated.data(), kNumericLimit + 1), kNumericLimit + 1);
  // Hexadecimal bytes look at the characters asked for and no further.
  std::vector<UINT8> Bytes(kNumericLimit / 2);
  EXPECT_EQ(HexTextToBytes(Unterminated.data(), kNumericLimit, Bytes.data(), Bytes.size()),
            EFI_SUCCESS);
  EXPECT_EQ(Bytes.back(), 0x11);
}

TEST_F(LimitsTest, HexadecimalBytesAtTheLengthLimit) {
  const std::u16string Digits = Repeat(u"A5", kNumericLimit / 2);
  std::vector<UINT8> Bytes(kNumericLimit / 2 + 1, 0);
  EXPECT_EQ(HexTextToBytes(Digits.c_str(), kNumericLimit, Bytes.data(), Bytes.size()), EFI_SUCCESS);
  EXPECT_EQ(Bytes[0], 0xA5);
  EXPECT_EQ(Bytes[kNumericLimit / 2 - 1], 0xA5);
  EXPECT_EQ(Bytes[kNumericLimit / 2], 0x00);
  const std::u16string Longer = Digits + u"A5";
  EXPECT_EQ(HexTextToBytes(Longer.c_str(), kNumericLimit + 2, Bytes.data(), Bytes.size()),
            EFI_INVALID_PARAMETER);
}

// Through builders: a parameter of 1,000,000 characters still gives its
// number, a longer one reads as 0.
TEST_F(LimitsTest, BuilderParametersAtTheLengthLimit) {
  const std::u16string Device = std::u16string(kNumericLimit - 1, u'0') + u"8";
  EXPECT_EQ(HexText(Node(u"Pci(" + Device + u",1)")), "01 01 06 00 01 08");
  EXPECT_EQ(HexText(Node(u"Pci(0" + Device + u",1)")), "01 01 06 00 01 00");

  const std::u16string Start = std::u16string(kNumericLimit - 1, u'0') + u"9";
  ByteVector Offset = Node(u"Offset(" + Start + u",0x10)");
  ASSERT_EQ(Offset.size(), 24u);
  EXPECT_EQ(HexText(ByteVector(Offset.begin() + 8, Offset.end())),
            "09 00 00 00 00 00 00 00 10 00 00 00 00 00 00 00");
  Offset = Node(u"Offset(0" + Start + u",0x10)");
  ASSERT_EQ(Offset.size(), 24u);
  EXPECT_EQ(HexText(ByteVector(Offset.begin() + 8, Offset.begin() + 16)),
            "00 00 00 00 00 00 00 00");

  // A whole node text of 1,000,001 characters naming no keyword: no file
  // path node can hold it, so there is no path.
  EXPECT_EQ(HexText(Path(std::u16string(kNumericLimit + 1, u'f'))), "");
}

TEST_F(LimitsTest, PathOfTenThousandNodes) {
  constexpr size_t kNodes = 10000;
  std::u16string Text = Repeat(u"Pci(0x1,0x2)/", kNodes);
  Text.pop_back();
  ByteVector Expected;
  for (size_t Index = 0; Index < kNodes; Index++) {
    for (uint8_t Byte : HexBytes("01 01 06 00 02 01")) {
      Expected.push_back(Byte);
    }
  }
  for (uint8_t Byte : HexBytes("7F FF 04 00")) {
    Expected.push_back(Byte);
  }
  ByteVector Bytes = Path(Text);
  ASSERT_EQ(Bytes.size(), 6 * kNodes + 4);
  EXPECT_TRUE(Bytes == Expected);
}

// Deeply unbalanced parentheses: each text converts in bounded time (the
// bound is generous; a quadratic scan over 100,000 characters would blow it
// many times over) and gives what the cutting rules say.
TEST_F(LimitsTest, DeepParenthesesConvertInBoundedTime) {
  constexpr size_t kDepth = 100000;
  const std::u16string Open(kDepth, u'(');
  const std::u16string Close(kDepth, u')');
  struct DepthCase {
    const char *Name;
    std::u16string Text;
    const char *Path;  // hex of the converted path; empty: null
    const char *Node;  // hex of the text converted as one node; empty: null
  };
  const std::vector<DepthCase> Cases = {
      {"only open parentheses", Open, "7F FF 04 00", ""},
      {"a node text that never closes", u"a" + Open, "7F FF 04 00", ""},
      {"one that closes but is too long for a file path node", u"a" + Open + Close, "", ""},
      {"a keyword whose parameters stop at the first close", u"Pci" + Open + Close,
       "01 01 06 00 00 00 7F FF 04 00", "01 01 06 00 00 00"},
      {"a node before the unbalanced one", u"Pci(0x8,0x1)/a" + Open,
       "01 01 06 00 01 08 7F FF 04 00", "01 01 06 00 01 08"},
      {"closes before opens", Close + u"a" + Open, "7F FF 04 00", ""},
  };
  for (const DepthCase &Case : Cases) {
    SCOPED_TRACE(Case.Name);
    auto Started = std::chrono::steady_clock::now();
    EXPECT_EQ(HexText(Path(Case.Text)), Case.Path);
    EXPECT_EQ(HexText(Node(Case.Text)), Case.Node);
    EXPECT_LT(std::chrono::steady_clock::now() - Started, std::chrono::seconds(20));
  }
}

}  // namespace
