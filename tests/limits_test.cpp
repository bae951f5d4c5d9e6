// Size limits of everything that takes outside text: each variable-length
// node at the largest size its 16-bit Length can hold, one past it, and at the
// first size where a Length computed in 16 bits would wrap round to a
// plausible small value, alone and inside a path; numeric text at the
// 1,000,000-character limit; and texts built to make the converter work hard
// (many nodes, deep parentheses). Each limit is checked here, once.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "devpath_text/devpath_text.h"
#include "host/text/text_codec.h"
#include "node_test.h"
#include "sample_nodes.h"
#include "support/address_text.h"
#include "support/device_path.h"
#include "support/memory.h"
#include "support/text_number.h"
#include "test_bytes.h"
#include "test_text.h"
#include "uefi/status.h"

namespace {

constexpr size_t kMaxLength = 0xFFFF;
constexpr size_t kNumericLimit = 1000000;
const char16_t *const kGuidText = u"D487DDB4-008B-11D9-AFDC-001083FFCA4D";
const char *const kGuidBytes = "B4 DD 87 D4 8B 00 D9 11 AF DC 00 10 83 FF CA 4D";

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

// Byte strings built piece by piece, for nodes too long to write out.
class Bytes {
 public:
  // A node header: type, subtype and the little-endian Length.
  static Bytes Header(uint8_t Type, uint8_t SubType, size_t Length) {
    Bytes Out;
    Out.Data = {Type, SubType, static_cast<uint8_t>(Length), static_cast<uint8_t>(Length >> 8)};
    return Out;
  }

  Bytes &Hex(const std::string &Text) {
    ByteVector More = HexBytes(Text);
    Data.insert(Data.end(), More.begin(), More.end());
    return *this;
  }

  Bytes &Times(const std::string &Text, size_t Count) {
    ByteVector More = HexBytes(Text);
    for (size_t Index = 0; Index < Count; Index++) {
      Data.insert(Data.end(), More.begin(), More.end());
    }
    return *this;
  }

  Bytes &Byte(size_t Value) {
    Data.push_back(static_cast<uint8_t>(Value));
    return *this;
  }

  Bytes &Characters(char Character, size_t Count) { return Times(HexOf(Character), Count); }

  Bytes &WideCharacters(char Character, size_t Count) {
    return Times(HexOf(Character) + " 00", Count);
  }

  operator ByteVector() const { return Data; }

 private:
  static std::string HexOf(char Character) {
    return HexText(ByteVector{static_cast<uint8_t>(Character)});
  }

  ByteVector Data;
};

// Where two byte strings first differ, for failure messages that cannot show
// 65,535 bytes.
std::string FirstDifference(const ByteVector &Actual, const ByteVector &Expected) {
  size_t Index = 0;
  while (Index < Actual.size() && Index < Expected.size() && Actual[Index] == Expected[Index]) {
    Index++;
  }
  if (Index == Actual.size() && Index == Expected.size()) {
    return "none";
  }
  auto Around = [Index](const ByteVector &Of) {
    size_t End = std::min(Of.size(), Index + 8);
    return HexText(ByteVector(Of.begin() + static_cast<ptrdiff_t>(std::min(Index, End)),
                              Of.begin() + static_cast<ptrdiff_t>(End)));
  };
  return "at byte " + std::to_string(Index) + " of " + std::to_string(Actual.size()) + " (" +
         std::to_string(Expected.size()) + " expected): " + Around(Actual) + " instead of " +
         Around(Expected);
}

const ByteVector kPci10 = HexBytes("01 01 06 00 00 01");

using LimitsTest = NodeTest;

// One variable-length node kind: its text for a given count of variable
// units (characters, bytes or entries), the Length that count needs, the
// largest count that fits, and the whole node at a count, worked out from the
// node's layout.
struct LimitCase {
  const char *Name;
  std::function<std::u16string(size_t)> Text;
  std::function<size_t(size_t)> Length;
  size_t Limit;
  std::function<ByteVector(size_t)> Node;
};

std::vector<LimitCase> LimitCases() {
  auto Vendor = [](const char16_t *Keyword) {
    return [Keyword](size_t Count) {
      return std::u16string(Keyword) + u"(" + kGuidText + u"," + Repeat(u"AB", Count) + u")";
    };
  };
  auto VendorLength = [](size_t Count) { return 20 + Count; };
  auto VendorNode = [](uint8_t Type, uint8_t SubType) {
    return [Type, SubType](size_t Count) -> ByteVector {
      return Bytes::Header(Type, SubType, 20 + Count).Hex(kGuidBytes).Times("AB", Count);
    };
  };
  // Server i is 10.(i / 256).(i % 256).1, so every slot is distinct.
  auto DnsServer = [](size_t Index) {
    return std::to_string(Index / 256) + "." + std::to_string(Index % 256);
  };
  return {
      {"file path (characters)", [](size_t Count) { return std::u16string(Count, u'a'); },
       [](size_t Count) { return 2 * (Count + 3); }, 32764,
       [](size_t Count) -> ByteVector {
         return Bytes::Header(0x04, 0x04, 2 * (Count + 3)).WideCharacters('a', Count).Hex("00 00");
       }},
      {"generic data (bytes)", [](size_t Count) { return u"Msg(1," + Repeat(u"AB", Count) + u")"; },
       [](size_t Count) { return 4 + Count; }, 65531,
       [](size_t Count) -> ByteVector {
         return Bytes::Header(0x03, 0x01, 4 + Count).Times("AB", Count);
       }},
      {"generic data of a typed Path (bytes)",
       [](size_t Count) { return u"Path(3,7," + Repeat(u"CC", Count) + u")"; },
       [](size_t Count) { return 4 + Count; }, 65531,
       [](size_t Count) -> ByteVector {
         return Bytes::Header(0x03, 0x07, 4 + Count).Times("CC", Count);
       }},
      {"VenHw data (bytes)", Vendor(u"VenHw"), VendorLength, 65515, VendorNode(0x01, 0x04)},
      {"VenMsg data (bytes)", Vendor(u"VenMsg"), VendorLength, 65515, VendorNode(0x03, 0x0A)},
      {"VenMedia data (bytes)", Vendor(u"VenMedia"), VendorLength, 65515, VendorNode(0x04, 0x03)},
      {"AcpiEx strings (characters in all)",
       [](size_t Count) {
         size_t Third = Count / 3;
         return u"AcpiEx(PNP0A03,PNP0A08,5," + std::u16string(Third, u'h') + u"," +
                std::u16string(Third, u'c') + u"," + std::u16string(Count - 2 * Third, u'u') + u")";
       },
       [](size_t Count) { return 19 + Count; }, 65516,
       // The node stores the UID string before the CID string.
       [](size_t Count) -> ByteVector {
         size_t Third = Count / 3;
         return Bytes::Header(0x02, 0x02, 19 + Count)
             .Hex("D0 41 03 0A 05 00 00 00 D0 41 08 0A")
             .Characters('h', Third)
             .Hex("00")
             .Characters('u', Count - 2 * Third)
             .Hex("00")
             .Characters('c', Third)
             .Hex("00");
       }},
      {"AcpiExp UID string (characters)",
       [](size_t Count) { return u"AcpiExp(PNP0A03,0," + std::u16string(Count, u'u') + u")"; },
       [](size_t Count) { return 19 + Count; }, 65516,
       [](size_t Count) -> ByteVector {
         return Bytes::Header(0x02, 0x02, 19 + Count)
             .Hex("D0 41 03 0A 00 00 00 00 00 00 00 00 00")
             .Characters('u', Count)
             .Hex("00 00");
       }},
      {"AcpiAdr (addresses)",
       [](size_t Count) { return u"AcpiAdr(" + List(u"7", Count - 1) + u",0x11223344)"; },
       [](size_t Count) { return 4 + 4 * Count; }, 16382,
       [](size_t Count) -> ByteVector {
         return Bytes::Header(0x02, 0x03, 4 + 4 * Count)
             .Times("07 00 00 00", Count - 1)
             .Hex("44 33 22 11");
       }},
      {"UsbWwid serial number (characters)",
       [](size_t Count) { return u"UsbWwid(1,2,3," + std::u16string(Count, u'S') + u")"; },
       [](size_t Count) { return 10 + 2 * Count; }, 32762,
       [](size_t Count) -> ByteVector {
         return Bytes::Header(0x03, 0x10, 10 + 2 * Count)
             .Hex("03 00 01 00 02 00")
             .WideCharacters('S', Count);
       }},
      // The limit applies after the quotes are dropped.
      {"UsbWwid quoted serial number (characters)",
       [](size_t Count) { return u"UsbWwid(1,2,3,\"" + std::u16string(Count, u'S') + u"\")"; },
       [](size_t Count) { return 10 + 2 * Count; }, 32762,
       [](size_t Count) -> ByteVector {
         return Bytes::Header(0x03, 0x10, 10 + 2 * Count)
             .Hex("03 00 01 00 02 00")
             .WideCharacters('S', Count);
       }},
      {"iSCSI target name (characters)",
       [](size_t Count) { return u"iSCSI(" + std::u16string(Count - 1, u'n') + u"z)"; },
       [](size_t Count) { return 19 + Count; }, 65516,
       // TCP, no login options, LUN 0, portal group 0; the name and a zero.
       [](size_t Count) -> ByteVector {
         return Bytes::Header(0x03, 0x13, 19 + Count)
             .Times("00", 14)
             .Characters('n', Count - 1)
             .Hex("7A 00");
       }},
      {"Dns (addresses)",
       [DnsServer](size_t Count) {
         std::u16string Servers;
         for (size_t Index = 0; Index < Count; Index++) {
           Servers += (Index == 0 ? u"" : u",") + text::WidenAscii("10." + DnsServer(Index) + ".1");
         }
         return u"Dns(" + Servers + u")";
       },
       [](size_t Count) { return 5 + 16 * Count; }, 4095,
       [](size_t Count) -> ByteVector {
         Bytes Node = Bytes::Header(0x03, 0x1F, 5 + 16 * Count);
         Node.Hex("00");
         for (size_t Index = 0; Index < Count; Index++) {
           Node.Byte(10).Byte(Index / 256).Byte(Index % 256).Byte(1).Times("00", 12);
         }
         return Node;
       }},
      {"BBS description (characters)",
       [](size_t Count) { return u"BBS(HD," + std::u16string(Count, u'D') + u",1)"; },
       [](size_t Count) { return 9 + Count; }, 65526,
       [](size_t Count) -> ByteVector {
         return Bytes::Header(0x05, 0x01, 9 + Count)
             .Hex("02 00 01 00")
             .Characters('D', Count)
             .Hex("00");
       }},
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
  const std::u16string Before = u"PciRoot(0x0)/";
  const std::u16string After = u"/Pci(0x1,0x0)";
  for (const LimitCase &Case : LimitCases()) {
    SCOPED_TRACE(Case.Name);
    ASSERT_LE(Case.Length(Case.Limit), kMaxLength);
    ASSERT_GT(Case.Length(Case.Limit + 1), kMaxLength);
    const ByteVector Expected = Case.Node(Case.Limit);
    ASSERT_EQ(Expected.size(), Case.Length(Case.Limit));

    ByteVector AtLimit = ConvertNode(Case.Text(Case.Limit));
    EXPECT_TRUE(AtLimit == Expected) << FirstDifference(AtLimit, Expected);
    EXPECT_EQ(ConvertNode(Case.Text(Case.Limit + 1)).size(), 0u) << "one past the limit";
    size_t Wrapping = FirstWrappingCount(Case);
    EXPECT_EQ(ConvertNode(Case.Text(Wrapping)).size(), 0u)
        << "at " << Wrapping << ", Length modulo 2^16 is " << Case.Length(Wrapping) % 0x10000;

    // Within a path: the node at its limit is there between the others; one
    // past it, there is no path at all, since without the node the path
    // would name another device.
    ByteVector WholePath = kPciRoot0;
    WholePath.insert(WholePath.end(), Expected.begin(), Expected.end());
    WholePath.insert(WholePath.end(), kPci10.begin(), kPci10.end());
    WholePath.insert(WholePath.end(), kEnd.begin(), kEnd.end());
    ByteVector InPath = ConvertPath(Before + Case.Text(Case.Limit) + After);
    EXPECT_TRUE(InPath == WholePath) << FirstDifference(InPath, WholePath);
    EXPECT_EQ(HexText(ConvertPath(Before + Case.Text(Case.Limit + 1) + After)), "")
        << "one past the limit";
  }
}

// Generic data drops an odd last digit, vendor data rounds it up: the same
// 131,031 digits fit one and not the other.
TEST_F(LimitsTest, OddDataDigitsCountTowardsTheLimitAsEachNodeSizesThem) {
  const std::u16string Digits = Repeat(u"AB", 65515) + u"A";
  EXPECT_EQ(ConvertNode(u"VenHw(" + std::u16string(kGuidText) + u"," + Digits + u")").size(), 0u);
  EXPECT_EQ(ConvertNode(u"Msg(1," + Digits + u")").size(), 4u + 65515u);
  const std::u16string GenericDigits = Repeat(u"AB", 65531) + u"A";
  EXPECT_EQ(ConvertNode(u"Msg(1," + GenericDigits + u")").size(), kMaxLength);
  // 131,029 vendor digits still need 65,515 bytes, which stay zero, the
  // digits being odd.
  const ByteVector Vendor = ConvertNode(u"VenHw(" + std::u16string(kGuidText) + u"," +
                                        std::u16string(2 * 65515 - 1, u'5') + u")");
  const ByteVector Expected = Bytes::Header(0x01, 0x04, 65535).Hex(kGuidBytes).Times("00", 65515);
  EXPECT_TRUE(Vendor == Expected) << FirstDifference(Vendor, Expected);
}

// A path may be larger than any node: only nodes have a 16-bit Length.
TEST_F(LimitsTest, PathAroundTheLargestFilePathNode) {
  const std::u16string AtLimit(32764, u'a');
  ByteVector Bytes = ConvertPath(u"PciRoot(0x0)/" + AtLimit);
  ASSERT_EQ(Bytes.size(), 12u + 65534u + 4u);
  EXPECT_EQ(HexText(Tail(Bytes, 8)), "61 00 00 00 7F FF 04 00");
  // A node that does not fit fails the whole path: without it the path would
  // name another device.
  EXPECT_EQ(HexText(ConvertPath(u"PciRoot(0x0)/" + AtLimit + u"a/Pci(0x1,0x0)")), "");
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
    ByteVector Bytes = ConvertNode(u"Uri(" + Uri + u")");
    ASSERT_EQ(Bytes.size(), kMaxLength);
    EXPECT_EQ(HexText(ByteVector(Bytes.begin(), Bytes.begin() + 4)), "03 18 FF FF");
    ByteVector Expected(Uri.begin(), Uri.begin() + 65531);
    EXPECT_TRUE(ByteVector(Bytes.begin() + 4, Bytes.end()) == Expected)
        << "the first 65,531 characters";
  }
}

// Every reader of numeric text at the 1,000,000-character limit, one past
// it, and on a block of 1,000,001 characters with no terminator at all. At
// the limit a text gives its number; past it the text is refused, with
// nothing read past the limit: the checked conversions write nothing and say
// so, the others read it as 0. The limit counts every character, the blanks
// and zeros that are skipped included.
struct NumericLimitCase {
  const char *Name;
  std::u16string AtLimit;
  UINT64 Value;
  // The value read from Text of Characters characters, or none when the text
  // was refused and nothing was written.
  std::function<std::optional<UINT64>(const CHAR16 *Text, size_t Characters)> Read;
  std::optional<UINT64> Refused;
};

// A checked conversion: the value and where it stopped, or none when it
// reports the text as too long and leaves both outputs alone. Without the
// optional end position it gives the same status and value.
std::function<std::optional<UINT64>(const CHAR16 *, size_t)> Checked(
    EFI_STATUS (*Convert)(CONST CHAR16 *, CONST CHAR16 **, UINT64 *)) {
  return [Convert](const CHAR16 *Text, size_t Characters) -> std::optional<UINT64> {
    const CHAR16 *const Untouched = u"untouched";
    const CHAR16 *End = Untouched;
    UINT64 Value = 1234;
    EFI_STATUS Status = Convert(Text, &End, &Value);
    UINT64 WithoutEnd = 1234;
    EXPECT_EQ(Convert(Text, nullptr, &WithoutEnd), Status);
    EXPECT_EQ(WithoutEnd, Value);
    if (Status == EFI_INVALID_PARAMETER && End == Untouched && Value == 1234) {
      return std::nullopt;
    }
    EXPECT_EQ(Status, EFI_SUCCESS);
    EXPECT_EQ(End, Text + Characters);
    return Value;
  };
}

// ParamToUint64 into an unaligned field, with the bytes around it checked.
std::optional<UINT64> ReadParamToUint64(const CHAR16 *Text, size_t) {
  uint8_t Field[10];
  std::fill(std::begin(Field), std::end(Field), 0xEE);
  ParamToUint64(Text, Field + 1);
  EXPECT_EQ(Field[0], 0xEE);
  EXPECT_EQ(Field[9], 0xEE);
  UINT64 Stored = 0;
  for (int Index = 7; Index >= 0; Index--) {
    Stored = (Stored << 8) | Field[1 + Index];
  }
  return Stored;
}

std::vector<NumericLimitCase> NumericLimitCases() {
  const std::u16string Decimal = std::u16string(kNumericLimit - 1, u'0') + u"7";
  const std::u16string Hexadecimal = std::u16string(kNumericLimit - 1, u'0') + u"F";
  const std::u16string Prefixed = u"0x" + std::u16string(kNumericLimit - 3, u'0') + u"5";
  auto Value = [](UINT64 (*Read)(CONST CHAR16 *)) {
    return [Read](const CHAR16 *Text, size_t) -> std::optional<UINT64> { return Read(Text); };
  };
  return {
      {"DecTextToUint", Decimal, 7, Checked(DecTextToUint), std::nullopt},
      {"HexTextToUint", Hexadecimal, 15, Checked(HexTextToUint), std::nullopt},
      {"HexTextToUintLenient", Hexadecimal, 15, Value(HexTextToUintLenient), 0},
      {"ParamToUint, decimal", Decimal, 7, Value(ParamToUint), 0},
      {"ParamToUint, 0x prefix", Prefixed, 5, Value(ParamToUint), 0},
      {"ParamToUint64, decimal", Decimal, 7, ReadParamToUint64, 0},
      {"ParamToUint64, 0x prefix", Prefixed, 5, ReadParamToUint64, 0},
  };
}

TEST_F(LimitsTest, NumericTextAtTheLimitPastItAndUnterminated) {
  std::vector<CHAR16> Unterminated(kNumericLimit + 1, u'1');
  Unterminated.shrink_to_fit();
  for (const NumericLimitCase &Case : NumericLimitCases()) {
    SCOPED_TRACE(Case.Name);
    ASSERT_EQ(Case.AtLimit.size(), kNumericLimit);
    EXPECT_EQ(Case.Read(Case.AtLimit.c_str(), kNumericLimit), Case.Value);
    // One more leading zero or blank makes it too long, whatever its value.
    for (const char16_t *Lead : {u"0", u" "}) {
      const std::u16string PastLimit = Lead + Case.AtLimit;
      EXPECT_EQ(Case.Read(PastLimit.c_str(), PastLimit.size()), Case.Refused)
          << "led by '" << Narrow(Lead) << "'";
    }
    EXPECT_EQ(Case.Read(Unterminated.data(), Unterminated.size()), Case.Refused);
  }
  // The length check that they share, on texts of the same lengths.
  const std::u16string AtLimit(kNumericLimit, u'0');
  EXPECT_FALSE(IsOverlongNumericText(AtLimit.c_str()));
  EXPECT_TRUE(IsOverlongNumericText((u"0" + AtLimit).c_str()));
  EXPECT_TRUE(IsOverlongNumericText((u" " + AtLimit).c_str()));
  EXPECT_TRUE(IsOverlongNumericText(Unterminated.data()));
}

// A block of kNumericLimit + 1 characters that ends where an inaccessible
// page starts, so that reading one character past it faults.
class GuardedBlock {
 public:
  GuardedBlock() {
    const size_t Page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    Size = ((kNumericLimit + 1) * sizeof(CHAR16) + Page - 1) / Page * Page + Page;
    Base = mmap(nullptr, Size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    EXPECT_NE(Base, MAP_FAILED);
    EXPECT_EQ(mprotect(static_cast<uint8_t *>(Base) + Size - Page, Page, PROT_NONE), 0);
    Block = reinterpret_cast<CHAR16 *>(static_cast<uint8_t *>(Base) + Size - Page) -
            (kNumericLimit + 1);
  }
  GuardedBlock(const GuardedBlock &) = delete;
  GuardedBlock &operator=(const GuardedBlock &) = delete;
  ~GuardedBlock() { munmap(Base, Size); }

  // The block filled with Lead and then Fill, without a terminator.
  const CHAR16 *Filled(const std::u16string &Lead, CHAR16 Fill) {
    std::fill(Block, Block + kNumericLimit + 1, Fill);
    std::copy(Lead.begin(), Lead.end(), Block);
    return Block;
  }

 private:
  void *Base = nullptr;
  size_t Size = 0;
  CHAR16 *Block = nullptr;
};

// Unterminated blanks and zeros, which every reader passes over before its
// digits: each refuses the block without reading past its end, however far
// into it the blanks and zeros reach.
TEST_F(LimitsTest, UnterminatedBlanksAndZerosAreReadNoFurtherThanTheLimit) {
  GuardedBlock Guarded;
  struct Filling {
    std::u16string Lead;
    CHAR16 Fill;
  };
  const Filling Fillings[] = {{u"", u'0'},    {u"", u' '},    {u"", u'\t'}, {u"0x", u'0'},
                              {u" \t", u'0'}, {u"  0", u'0'}, {u"5", u'0'}};
  for (const NumericLimitCase &Case : NumericLimitCases()) {
    SCOPED_TRACE(Case.Name);
    for (const Filling &F : Fillings) {
      SCOPED_TRACE("'" + Narrow(F.Lead) + "' then '" + Narrow(std::u16string(1, F.Fill)) + "'");
      EXPECT_EQ(Case.Read(Guarded.Filled(F.Lead, F.Fill), kNumericLimit + 1), Case.Refused);
    }
  }
  for (const Filling &F : Fillings) {
    EXPECT_TRUE(IsOverlongNumericText(Guarded.Filled(F.Lead, F.Fill)));
  }
}

// Where the reading of a number stops makes no difference to the limit: a
// number followed by other characters is read when the whole text just fits,
// and refused when it is one character too long.
TEST_F(LimitsTest, NumberFollowedByOtherTextCountsTheWholeText) {
  struct Values {
    std::u16string Number;
    UINT64 Decimal;
    UINT64 Hexadecimal;
    UINT64 Prefixed;  // ParamToUint
  };
  // The readers stop at the first character that is no digit; a tab hides
  // the 0x from ParamToUint alone.
  const Values Cases[] = {
      {u"5", 5, 5, 5},  {u"0x5", 0, 5, 5},   {u"  0005", 5, 5, 5},   {u"0x", 0, 0, 0},
      {u"x5", 0, 0, 0}, {u"\t0x5", 0, 5, 0}, {u"12g", 12, 0x12, 12},
  };
  for (const Values &Case : Cases) {
    SCOPED_TRACE("'" + Narrow(Case.Number) + "'");
    const std::u16string Fits =
        Case.Number + std::u16string(kNumericLimit - Case.Number.size(), u'z');
    const std::u16string TooLong = Fits + u"z";
    UINT64 Value = 1234;
    EXPECT_EQ(DecTextToUint(Fits.c_str(), nullptr, &Value), EFI_SUCCESS);
    EXPECT_EQ(Value, Case.Decimal);
    EXPECT_EQ(HexTextToUint(Fits.c_str(), nullptr, &Value), EFI_SUCCESS);
    EXPECT_EQ(Value, Case.Hexadecimal);
    EXPECT_EQ(HexTextToUintLenient(Fits.c_str()), Case.Hexadecimal);
    EXPECT_EQ(ParamToUint(Fits.c_str()), Case.Prefixed);
    Value = 1234;
    EXPECT_EQ(DecTextToUint(TooLong.c_str(), nullptr, &Value), EFI_INVALID_PARAMETER);
    EXPECT_EQ(HexTextToUint(TooLong.c_str(), nullptr, &Value), EFI_INVALID_PARAMETER);
    EXPECT_EQ(Value, 1234u);
    EXPECT_EQ(HexTextToUintLenient(TooLong.c_str()), 0u);
    EXPECT_EQ(ParamToUint(TooLong.c_str()), 0u);
  }
}

// The same block with no terminator: measured up to the bound it is given,
// and read as hexadecimal bytes no further than the characters asked for.
TEST_F(LimitsTest, UnterminatedTextIsReadOnlyAsFarAsAskedFor) {
  std::vector<CHAR16> Unterminated(kNumericLimit + 1, u'1');
  Unterminated.shrink_to_fit();
  EXPECT_EQ(BoundedStrLen(Unterminated.data(), kNumericLimit + 1), kNumericLimit + 1);
  std::vector<UINT8> Bytes(kNumericLimit / 2);
  EXPECT_EQ(HexTextToBytes(Unterminated.data(), kNumericLimit, Bytes.data(), Bytes.size()),
            EFI_SUCCESS);
  EXPECT_EQ(Bytes.back(), 0x11);
}

// 1,000,000 digits fill a destination of exactly their 500,000 bytes, and
// write no further into a larger one; a length past the limit is refused
// before a character is read or a byte written, even of a text shorter than
// the length.
TEST_F(LimitsTest, HexadecimalBytesAtTheLengthLimit) {
  const std::u16string Digits = Repeat(u"A5", kNumericLimit / 2);
  ByteVector Exact(kNumericLimit / 2, 0);
  EXPECT_EQ(HexTextToBytes(Digits.c_str(), kNumericLimit, Exact.data(), Exact.size()), EFI_SUCCESS);
  EXPECT_TRUE(Exact == ByteVector(kNumericLimit / 2, 0xA5));

  ByteVector Bytes(kNumericLimit / 2 + 1, 0);
  EXPECT_EQ(HexTextToBytes(Digits.c_str(), kNumericLimit, Bytes.data(), Bytes.size()), EFI_SUCCESS);
  ByteVector Expected(kNumericLimit / 2, 0xA5);
  Expected.push_back(0x00);
  EXPECT_TRUE(Bytes == Expected);

  const std::u16string Longer = Digits + u"A5";
  ByteVector Untouched(kNumericLimit / 2 + 1, 0xEE);
  EXPECT_EQ(HexTextToBytes(Longer.c_str(), kNumericLimit + 2, Untouched.data(), Untouched.size()),
            EFI_INVALID_PARAMETER);
  EXPECT_EQ(HexTextToBytes(u"0a1B", kNumericLimit + 2, Untouched.data(), Untouched.size()),
            EFI_INVALID_PARAMETER);
  EXPECT_TRUE(Untouched == ByteVector(kNumericLimit / 2 + 1, 0xEE));
}

// Through builders: a parameter of 1,000,000 characters still gives its
// number, a longer one reads as 0.
TEST_F(LimitsTest, BuilderParametersAtTheLengthLimit) {
  const std::u16string Device = std::u16string(kNumericLimit - 1, u'0') + u"8";
  EXPECT_EQ(HexText(ConvertNode(u"Pci(" + Device + u",1)")), "01 01 06 00 01 08");
  EXPECT_EQ(HexText(ConvertNode(u"Pci(0" + Device + u",1)")), "01 01 06 00 01 00");

  const std::u16string Start = std::u16string(kNumericLimit - 1, u'0') + u"9";
  ByteVector Offset = ConvertNode(u"Offset(" + Start + u",0x10)");
  ASSERT_EQ(Offset.size(), 24u);
  EXPECT_EQ(HexText(ByteVector(Offset.begin() + 8, Offset.end())),
            "09 00 00 00 00 00 00 00 10 00 00 00 00 00 00 00");
  Offset = ConvertNode(u"Offset(0" + Start + u",0x10)");
  ASSERT_EQ(Offset.size(), 24u);
  EXPECT_EQ(HexText(ByteVector(Offset.begin() + 8, Offset.begin() + 16)),
            "00 00 00 00 00 00 00 00");

  // An NVMe EUI-64 piece is read as hexadecimal; a refused one stores 0.
  const std::u16string Piece = std::u16string(kNumericLimit - 2, u'0') + u"11";
  EXPECT_EQ(HexText(ConvertNode(u"NVMe(1,AB-" + Piece + u"-CD)")),
            "03 17 10 00 01 00 00 00 00 00 00 00 00 CD 11 AB");
  EXPECT_EQ(HexText(ConvertNode(u"NVMe(1,AB-0" + Piece + u"-CD)")),
            "03 17 10 00 01 00 00 00 00 00 00 00 00 CD 00 AB");

  // A whole node text of 1,000,001 characters naming no keyword: no file
  // path node can hold it, so there is no path.
  EXPECT_EQ(HexText(ConvertPath(std::u16string(kNumericLimit + 1, u'f'))), "");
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
  ByteVector Bytes = ConvertPath(Text);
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
    EXPECT_EQ(HexText(ConvertPath(Case.Text)), Case.Path);
    EXPECT_EQ(HexText(ConvertNode(Case.Text)), Case.Node);
    EXPECT_LT(std::chrono::steady_clock::now() - Started, std::chrono::seconds(20));
  }
}

}  // namespace
