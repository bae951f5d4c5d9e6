// The text device path parser: splitting a path into node texts, keyword
// lookup, the file path fallback, parameters, and the generic nodes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "devpath_text/devpath_text.h"
#include "node_test.h"
#include "support/device_path.h"
#include "support/memory.h"
#include "test_bytes.h"

namespace {

std::u16string Widen(const std::string &Ascii) {
  return std::u16string(Ascii.begin(), Ascii.end());
}

// A file path node as its layout describes it: 04 04, Length 2 x (c + 3),
// the characters as UTF-16LE, then a zero character.
ByteVector FilePathBytes(const std::u16string &Text) {
  size_t Length = 2 * (Text.size() + 3);
  ByteVector Bytes = {0x04, 0x04, static_cast<uint8_t>(Length), static_cast<uint8_t>(Length >> 8)};
  for (char16_t Character : Text) {
    Bytes.push_back(static_cast<uint8_t>(Character));
    Bytes.push_back(static_cast<uint8_t>(Character >> 8));
  }
  Bytes.push_back(0);
  Bytes.push_back(0);
  return Bytes;
}

ByteVector Concat(std::initializer_list<ByteVector> Parts) {
  ByteVector Result;
  for (const ByteVector &Part : Parts) {
    Result.insert(Result.end(), Part.begin(), Part.end());
  }
  return Result;
}

const ByteVector kEnd = HexBytes("7F FF 04 00");
const ByteVector kEndInstance = HexBytes("7F 01 04 00");
const ByteVector kPciRoot0 = HexBytes("02 01 0C 00 D0 41 03 0A 00 00 00 00");
const ByteVector kPciRoot1 = HexBytes("02 01 0C 00 D0 41 03 0A 01 00 00 00");
const ByteVector kPci81 = HexBytes("01 01 06 00 01 08");
const ByteVector kPci12 = HexBytes("01 01 06 00 02 01");

class ParserTest : public NodeTest {
 protected:
  // The converted path's bytes (empty for null); the result is released and
  // the pool must be empty again.
  ByteVector Path(const std::u16string &Text) {
    EFI_DEVICE_PATH_PROTOCOL *Result = ConvertTextToDevicePath(Text.c_str());
    ByteVector Bytes = PathBytes(Result);
    if (Result != nullptr) {
      EXPECT_TRUE(DevicePathIsWellFormed(Result));
    }
    PoolFree(Result);
    EXPECT_EQ(Pool().LiveBlocks(), 0u) << "after converting the path text";
    return Bytes;
  }
};

TEST_F(ParserTest, DriverDeviceTextGivesTheWorkedExample) {
  EXPECT_EQ(Path(u"PciRoot(0x0)/Pci(0x8,0x1)/Pci(0x0,0x3)"),
            HexBytes("02 01 0C 00 D0 41 03 0A 00 00 00 00"
                     "01 01 06 00 01 08"
                     "01 01 06 00 03 00"
                     "7F FF 04 00"));
}

struct PathCase {
  std::string Text;
  ByteVector Expected;  // empty: null
};

TEST_F(ParserTest, SplitsPathsIntoNodesAndInstances) {
  const std::vector<PathCase> Cases = {
      {"/", kEnd},
      {"///,,()", kEnd},
      {"/PciRoot(0x0)", Concat({kPciRoot0, kEnd})},
      {"PciRoot(0x0),PciRoot(0x1)", Concat({kPciRoot0, kEndInstance, kPciRoot1, kEnd})},
      {"PciRoot(0x0),", Concat({kPciRoot0, kEndInstance, kEnd})},
      // A "," right after another separator is skipped: no second instance.
      {"PciRoot(0x0)/,Pci(0x8,0x1)", Concat({kPciRoot0, kPci81, kEnd})},
      {"PciRoot(0x0)//", Concat({kPciRoot0, kEnd})},
      {"(((Pci(0x8,0x1)", Concat({kPci81, kEnd})},
      // Unbalanced last node text: dropped, the nodes before it stay.
      {"PciRoot(0x0)/Pci(0x8,0x1", Concat({kPciRoot0, kEnd})},
      {"Pci(0x8,0x1", kEnd},
      // The depth goes below zero after the extra ")", so the "/" belongs to
      // the node text and the "," at depth 0 ends it; "4)" never balances.
      {"Pci(1,2))/Pci(3,4)", Concat({kPci12, kEndInstance, kEnd})},
      {"Pci(0x8,0x1)xyz", Concat({kPci81, kEnd})},
      {"Foo(1)", Concat({HexBytes("04 04 12 00 46 00 6F 00 6F 00 28 00 31 00 29 00 00 00"), kEnd})},
      {"pci(0x8,0x1)/Pci (0x8,0x1)",
       Concat({FilePathBytes(u"pci(0x8,0x1)"), FilePathBytes(u"Pci (0x8,0x1)"), kEnd})},
      {"HardwarePath(1,0108)", Concat({kPci81, kEnd})},
      // A DNS node without servers is no node, by its own rule: the path
      // goes on without it.
      {"PciRoot(0x0)/Dns()/Pci(0x8,0x1)", Concat({kPciRoot0, kPci81, kEnd})},
      {"", {}},
  };
  for (const PathCase &Case : Cases) {
    EXPECT_EQ(HexText(Path(Widen(Case.Text))), HexText(Case.Expected)) << Case.Text;
  }
  EXPECT_EQ(ConvertTextToDevicePath(nullptr), nullptr);
}

TEST_F(ParserTest, ConvertsSingleNodeTexts) {
  const std::vector<PathCase> Cases = {
      {"Pci(0x8,0x1)", kPci81},
      {"Pci()", HexBytes("01 01 06 00 00 00")},
      {"Pci(0x8,0x1)xyz", kPci81},
      // Node texts are not split: a "/" inside the parameters stays there.
      {"Pci(1,2)/Pci(3,4)", kPci12},
      // No ")" after the "(": a file name, not a PCI node.
      {"Pci(", HexBytes("04 04 0E 00 50 00 63 00 69 00 28 00 00 00")},
      {"PCI(0x8,0x1)", FilePathBytes(u"PCI(0x8,0x1)")},
      {"Pci", FilePathBytes(u"Pci")},
      {"", {}},
  };
  for (const PathCase &Case : Cases) {
    EXPECT_EQ(HexText(ConvertNode(Widen(Case.Text))), HexText(Case.Expected)) << Case.Text;
  }
  EXPECT_EQ(ConvertTextToDeviceNode(nullptr), nullptr);
}

TEST_F(ParserTest, BuildsGenericNodes) {
  const std::vector<PathCase> Cases = {
      {"HardwarePath(1,0108)", kPci81},
      {"Msg(1,ABC)", HexBytes("03 01 05 00 AB")},
      {"AcpiPath(1,0x12)", HexBytes("02 01 06 00 00 00")},
      {"Path(0x101,2,)", HexBytes("01 02 04 00")},
      {"Path(3,0x0B,0a1B2c)", HexBytes("03 0B 07 00 0A 1B 2C")},
      {"BbsPath(0x1,0102,FFFF)", HexBytes("05 01 06 00 01 02")},
      {"MediaPath()", HexBytes("04 00 04 00")},
      {"MediaPath(4,ABCD)", HexBytes("04 04 06 00 AB CD")},
      {"Msg(1,0G)", HexBytes("03 01 05 00 00")},
  };
  for (const PathCase &Case : Cases) {
    EXPECT_EQ(HexText(ConvertNode(Widen(Case.Text))), HexText(Case.Expected)) << Case.Text;
  }
}

// A join that fails loses nothing silently: the whole conversion gives null.
TEST_F(ParserTest, MalformedNodeMakesTheWholeConversionNull) {
  EXPECT_EQ(Path(u"MediaPath(4,ABCD)"), ByteVector{});
  EXPECT_EQ(Path(u"PciRoot(0x0)/MediaPath(4,ABCD)/Pci(0x8,0x1)"), ByteVector{});
  EXPECT_EQ(Path(u"PciRoot(0x0),MediaPath(4,ABCD),Pci(0x8,0x1)"), ByteVector{});
  // A file path node that ends in a zero character joins normally.
  EXPECT_EQ(Path(u"PciRoot(0x0)/MediaPath(4,41000000)"),
            Concat({kPciRoot0, HexBytes("04 04 08 00 41 00 00 00"), kEnd}));
}

// Failing each allocation in turn: the result is null or the whole path,
// never a path that lost a node while keeping the others.
TEST_F(ParserTest, AllocationFailureGivesNullOrTheWholePath) {
  struct SweepCase {
    std::u16string Text;
    ByteVector Whole;
  };
  const std::vector<SweepCase> Cases = {
      {u"PciRoot(0x0)/Pci(0x8,0x1)/Pci(0x1,0x2)", Concat({kPciRoot0, kPci81, kPci12, kEnd})},
      {u"PciRoot(0x0),PciRoot(0x1)", Concat({kPciRoot0, kEndInstance, kPciRoot1, kEnd})},
  };
  for (const SweepCase &Case : Cases) {
    const ByteVector &Whole = Case.Whole;
    const std::set<ByteVector> Allowed = {ByteVector{}, Whole};
    for (bool Persistent : {false, true}) {
      bool SawNull = false;
      for (uint64_t Failing = 1;; Failing++) {
        uint64_t CallsBefore = Pool().AllocationCalls();
        Pool().FailAllocation(Failing, Persistent);
        ByteVector Result = Path(Case.Text);
        uint64_t Calls = Pool().AllocationCalls() - CallsBefore;
        Pool().FailAllocation(0);
        EXPECT_TRUE(Allowed.count(Result) == 1)
            << "allocation " << Failing << (Persistent ? " onward" : "") << " gave "
            << HexText(Result);
        SawNull = SawNull || Result.empty();
        if (Calls < Failing) {
          EXPECT_EQ(Result, Whole);
          break;
        }
      }
      EXPECT_TRUE(SawNull);
    }
  }
}

// Out of memory while copying the parameters does not turn a keyword node into
// a file path node.
TEST_F(ParserTest, AllocationFailureNeverYieldsAFilePathForAKeyword) {
  for (uint64_t Failing = 1;; Failing++) {
    uint64_t CallsBefore = Pool().AllocationCalls();
    Pool().FailAllocation(Failing);
    ByteVector Result = ConvertNode(u"Pci(0x8,0x1)");
    uint64_t Calls = Pool().AllocationCalls() - CallsBefore;
    Pool().FailAllocation(0);
    EXPECT_TRUE(Result.empty() || Result == kPci81) << HexText(Result);
    if (Calls < Failing) {
      EXPECT_EQ(Result, kPci81);
      break;
    }
  }
}

TEST_F(ParserTest, EveryKeywordWithParenthesesIsBuiltByItsBuilder) {
  for (const NodeBuilderEntry *Row = NodeBuilderTable; Row->Builder != nullptr; Row++) {
    std::u16string Keyword = Row->Keyword;
    std::string Name = Narrow(Row->Keyword);
    // Without a ")" the same keyword names a file.
    EXPECT_EQ(HexText(ConvertNode(Keyword + u"(")), HexText(FilePathBytes(Keyword + u"("))) << Name;
    ByteVector Built = ConvertNode(Keyword + u"()");
    if (Name == "Dns") {
      // A DNS node without a single server address is no node at all.
      EXPECT_TRUE(Built.empty()) << HexText(Built);
      continue;
    }
    ASSERT_GE(Built.size(), 4u) << Name << "() gave no node";
    EXPECT_FALSE(Built[0] == MEDIA_DEVICE_PATH && Built[1] == MEDIA_FILEPATH_DP)
        << Name << "() became a file path node";
  }
}

TEST_F(ParserTest, TableHasItsRowsAndEndsWithANullBuilder) {
  std::set<std::u16string> Keywords;
  for (UINTN Index = 0; Index < kNodeKeywordCount; Index++) {
    ASSERT_NE(NodeBuilderTable[Index].Builder, nullptr) << Index;
    Keywords.insert(NodeBuilderTable[Index].Keyword);
  }
  EXPECT_EQ(Keywords.size(), kNodeKeywordCount) << "a keyword appears twice";
  EXPECT_EQ(NodeBuilderTable[kNodeKeywordCount].Builder, nullptr);
}

// Typical parameters for each kind. The switch names every kind and has no
// default, so a row without a sample does not compile.
const char *SampleParameters(NodeKind Kind) {
  switch (Kind) {
    case NodeKind::Path:
      return "1,1,0102";
    case NodeKind::HardwarePath:
      return "1,0108";
    case NodeKind::Pci:
      return "0x1F,0x3";
    case NodeKind::PcCard:
      return "1";
    case NodeKind::MemoryMapped:
      return "0xB,0x1000,0x1FFF";
    case NodeKind::VenHw:
      return "D487DDB4-008B-11D9-AFDC-001083FFCA4D,0102";
    case NodeKind::Ctrl:
      return "2";
    case NodeKind::BMC:
      return "1,FED00000";
    case NodeKind::AcpiPath:
      return "3,01020304";
    case NodeKind::Acpi:
      return "PNP0A03,0";
    case NodeKind::PciRoot:
      return "0x0";
    case NodeKind::PcieRoot:
      return "0x1";
    case NodeKind::Floppy:
    case NodeKind::Keyboard:
      return "0";
    case NodeKind::Serial:
      return "1";
    case NodeKind::ParallelPort:
      return "0";
    case NodeKind::AcpiEx:
      return "PNP0A03,PNP0A08,5,AB,CD,EF";
    case NodeKind::AcpiExp:
      return "PNP0A03,0,UIDX";
    case NodeKind::AcpiAdr:
      return "1,2,3";
    case NodeKind::Msg:
      return "1,AB";
    case NodeKind::Ata:
      return "Primary,Master,0";
    case NodeKind::Scsi:
      return "1,0";
    case NodeKind::Fibre:
    case NodeKind::FibreEx:
      return "0x1122334455667788,0";
    case NodeKind::I1394:
      return "0x0102030405060708";
    case NodeKind::USB:
      return "1,0";
    case NodeKind::I2O:
      return "5";
    case NodeKind::Infiniband:
      return "0,D487DDB4-008B-11D9-AFDC-001083FFCA4D,1,2,3";
    case NodeKind::VenMsg:
      return "D487DDB4-008B-11D9-AFDC-001083FFCA4D,AABB";
    case NodeKind::VenPcAnsi:
    case NodeKind::VenVt100:
    case NodeKind::VenVt100Plus:
    case NodeKind::VenUtf8:
      return "";
    case NodeKind::UartFlowCtrl:
      return "Hardware";
    case NodeKind::SAS:
      return "0x5000C500A1B2C3D4,0,1,SATA,External,Expanded,1,0";
    case NodeKind::SasEx:
      return "0x5000C500A1B2C3D4,0,1,SAS,Internal,Direct,0";
    case NodeKind::NVMe:
      return "1,01-02-03-04-05-06-07-08";
    case NodeKind::UFS:
      return "0,1";
    case NodeKind::SD:
    case NodeKind::EMMC:
      return "0";
    case NodeKind::DebugPort:
      return "";
    case NodeKind::MAC:
      return "001122334455,0";
    case NodeKind::IPv4:
      return "192.168.0.1,TCP,Static,192.168.0.2,192.168.0.254,255.255.255.0";
    case NodeKind::IPv6:
      return "fe80::1,UDP,Static,fe80::2,64,fe80::fe";
    case NodeKind::Uart:
      return "115200,8,N,1";
    case NodeKind::UsbClass:
      return "0x1234,0x5678,0x3,0x1,0x1";
    case NodeKind::UsbAudio:
      return "0x1234,0x5678,0x1";
    case NodeKind::UsbCDCControl:
      return "0x1234,0x5678,0x2";
    case NodeKind::UsbHID:
    case NodeKind::UsbImage:
      return "0x1234,0x5678,0x1,0x1";
    case NodeKind::UsbPrinter:
      return "0x1234,0x5678,0x1,0x2";
    case NodeKind::UsbMassStorage:
      return "0x1234,0x5678,0x6,0x50";
    case NodeKind::UsbHub:
    case NodeKind::UsbCDCData:
    case NodeKind::UsbSmartCard:
      return "0x1234,0x5678,0x0,0x0";
    case NodeKind::UsbVideo:
      return "0x1234,0x5678,0x1,0x0";
    case NodeKind::UsbDiagnostic:
    case NodeKind::UsbWireless:
      return "0x1234,0x5678,0x1,0x1";
    case NodeKind::UsbDeviceFirmwareUpdate:
      return "0x1234,0x5678,0x1";
    case NodeKind::UsbIrdaBridge:
      return "0x1234,0x5678,0x0";
    case NodeKind::UsbTestAndMeasurement:
      return "0x1234,0x5678,0x1";
    case NodeKind::UsbWwid:
      return "0x1234,0x5678,0,SN0001";
    case NodeKind::Unit:
      return "1";
    case NodeKind::ISCSI:
      return "iqn.2001-04.com.example:disk,1,0,None,None,None,TCP";
    case NodeKind::Vlan:
      return "100";
    case NodeKind::Dns:
      return "192.168.0.53,192.168.0.54";
    case NodeKind::Uri:
      return "http://boot.example/image.efi";
    case NodeKind::Bluetooth:
      return "001122334455";
    case NodeKind::WiFi:
      return "HomeNet";
    case NodeKind::BluetoothLE:
      return "001122334455,0";
    case NodeKind::MediaPath:
      return "5,0102";
    case NodeKind::HD:
      return "1,GPT,D487DDB4-008B-11D9-AFDC-001083FFCA4D,0x800,0x100000";
    case NodeKind::CDROM:
      return "0,0x10,0x20";
    case NodeKind::VenMedia:
      return "D487DDB4-008B-11D9-AFDC-001083FFCA4D,01";
    case NodeKind::Media:
    case NodeKind::Fv:
    case NodeKind::FvFile:
      return "D487DDB4-008B-11D9-AFDC-001083FFCA4D";
    case NodeKind::Offset:
      return "0x1000,0x1FFF";
    case NodeKind::RamDisk:
      return "0x10000000,0x1FFFFFFF,0,D487DDB4-008B-11D9-AFDC-001083FFCA4D";
    case NodeKind::VirtualDisk:
    case NodeKind::VirtualCD:
    case NodeKind::PersistentVirtualDisk:
    case NodeKind::PersistentVirtualCD:
      return "0x10000000,0x1FFFFFFF,0";
    case NodeKind::BbsPath:
      return "1,0102";
    case NodeKind::BBS:
      return "HD,Disk0,0";
    case NodeKind::Sata:
      return "0,0xFFFF,0";
  }
  return "";
}

TEST_F(ParserTest, ConvertsAMultiInstancePathUsingEveryKeyword) {
  // Every seventh node ends an instance.
  const std::vector<std::string> &Keywords = NodeKeywords();
  std::u16string Text;
  size_t Instances = 1;
  for (size_t Index = 0; Index < Keywords.size(); Index++) {
    if (Index > 0) {
      bool NewInstance = Index % 7 == 0;
      Text += NewInstance ? u"," : u"/";
      Instances += NewInstance ? 1 : 0;
    }
    Text += Widen(Keywords[Index] + "(" + SampleParameters(static_cast<NodeKind>(Index)) + ")");
  }

  EFI_DEVICE_PATH_PROTOCOL *Result = ConvertTextToDevicePath(Text.c_str());
  ASSERT_NE(Result, nullptr);
  EXPECT_TRUE(DevicePathIsWellFormed(Result));
  ByteVector Bytes = PathBytes(Result);
  PoolFree(Result);

  // Walk the nodes: each sample's node, in order, with the type, subtype and
  // Length that its kind fixes, and one end-of-instance node between
  // instances.
  size_t Offset = 0;
  size_t Sample = 0;
  size_t Separators = 0;
  while (Bytes[Offset] != END_DEVICE_PATH_TYPE ||
         Bytes[Offset + 1] != END_ENTIRE_DEVICE_PATH_SUBTYPE) {
    size_t Length = Bytes[Offset + 2] | (Bytes[Offset + 3] << 8);
    if (Bytes[Offset] == END_DEVICE_PATH_TYPE) {
      Separators++;
    } else {
      ASSERT_LT(Sample, Keywords.size());
      const NodeKindInfo Kind = KindInfo(static_cast<NodeKind>(Sample));
      SCOPED_TRACE(Keywords[Sample]);
      if (Kind.Type != 0) {
        EXPECT_EQ(Bytes[Offset], Kind.Type);
      }
      if (Kind.SubType != 0) {
        EXPECT_EQ(Bytes[Offset + 1], Kind.SubType);
      }
      if (Kind.Length != 0) {
        EXPECT_EQ(Length, Kind.Length);
      }
      Sample++;
    }
    Offset += Length;
  }
  EXPECT_EQ(Sample, kNodeKeywordCount);
  EXPECT_EQ(Separators + 1, Instances);
}

std::filesystem::path SourceDir() {
  if (const char *Dir = std::getenv("QUENLAR_SOURCE_DIR")) {
    return Dir;
  }
  return std::filesystem::path(__FILE__).parent_path().parent_path();
}

// The keyword entries (kw...) of the fuzz dictionary, decoded from their
// UTF-16LE escapes back to text.
std::set<std::string> DictionaryKeywordEntries() {
  std::ifstream Dictionary(SourceDir() / "fuzz" / "devpath.dict");
  EXPECT_TRUE(Dictionary.is_open()) << "fuzz/devpath.dict";
  const std::regex Entry(R"re(^kw\d+="(.*)"$)re");
  std::set<std::string> Entries;
  std::string Line;
  while (std::getline(Dictionary, Line)) {
    std::smatch Match;
    if (!std::regex_match(Line, Match, Entry)) {
      continue;
    }
    std::string Bytes;
    const std::string Escaped = Match[1];
    for (size_t Index = 0; Index < Escaped.size(); Index++) {
      if (Escaped.compare(Index, 2, "\\x") == 0) {
        Bytes += static_cast<char>(std::stoi(Escaped.substr(Index + 2, 2), nullptr, 16));
        Index += 3;
      } else {
        Bytes += Escaped[Index];
      }
    }
    std::string Text;
    for (size_t Index = 0; Index + 1 < Bytes.size(); Index += 2) {
      EXPECT_EQ(Bytes[Index + 1], 0) << Line << ": not UTF-16LE ASCII";
      Text += Bytes[Index];
    }
    Entries.insert(Text);
  }
  return Entries;
}

// The fuzz dictionary offers every keyword with its "(" and no other.
TEST(ParserDictionaryTest, FuzzDictionaryHoldsExactlyTheKeywords) {
  std::set<std::string> Stale = DictionaryKeywordEntries();
  for (const std::string &Keyword : NodeKeywords()) {
    EXPECT_EQ(Stale.erase(Keyword + "("), 1u) << "no dictionary entry for " << Keyword;
  }
  for (const std::string &Entry : Stale) {
    ADD_FAILURE() << "dictionary entry " << Entry << " names no keyword";
  }
}

TEST_F(ParserTest, NextParamSplitsAtCommas) {
  std::u16string Text = u"a,,b";
  CHAR16 *Cursor = Text.data();
  EXPECT_EQ(Narrow(NextParam(&Cursor)), "a");
  EXPECT_EQ(Narrow(NextParam(&Cursor)), "");
  EXPECT_EQ(Narrow(NextParam(&Cursor)), "b");
  for (int Repeat = 0; Repeat < 3; Repeat++) {
    EXPECT_EQ(Narrow(NextParam(&Cursor)), "");
    EXPECT_EQ(Cursor, Text.data() + Text.size()) << "cursor left the terminator";
  }

  std::u16string Trailing = u" a ,";
  Cursor = Trailing.data();
  EXPECT_EQ(Narrow(NextParam(&Cursor)), " a ");  // nothing trimmed
  EXPECT_EQ(Narrow(NextParam(&Cursor)), "");
  EXPECT_EQ(Cursor, Trailing.data() + Trailing.size());
}

TEST(ParamTest, ReadsDecimalOrPrefixedHexadecimal) {
  struct Case {
    std::u16string Text;
    UINT64 Expected;
  };
  const std::vector<Case> Cases = {
      {u"8", 8},
      {u"0x8", 8},
      {u"0X8", 8},
      {u"00x8", 8},
      {u"010", 10},
      {u"0x1FF", 0x1FF},
      {u"", 0},
      {u"12abc", 12},
      {u"abc", 0},
      {u"x10", 0},
      {u" x10", 0},
      {u"\t0x10", 0},
      {u"  0x10", 0x10},
      {u"\t42", 42},
      {u"-5", 0},
      {u"18446744073709551615", 0xFFFFFFFFFFFFFFFFULL},
      {u"18446744073709551616", 0xFFFFFFFFFFFFFFFFULL},
      {u"99999999999999999999999", 0xFFFFFFFFFFFFFFFFULL},
      {u"0xFFFFFFFFFFFFFFFF", 0xFFFFFFFFFFFFFFFFULL},
      {u"0x10000000000000000", 0xFFFFFFFFFFFFFFFFULL},
      {u"000000000000000000000000000001", 1},
  };
  for (const Case &Entry : Cases) {
    std::string Shown(Entry.Text.begin(), Entry.Text.end());
    EXPECT_EQ(ParamToUint(Entry.Text.c_str()), Entry.Expected) << '"' << Shown << '"';
    // The 64-bit store: little-endian, unaligned, nothing around it touched.
    uint8_t Field[10];
    std::fill(std::begin(Field), std::end(Field), 0xEE);
    ParamToUint64(Entry.Text.c_str(), Field + 1);
    UINT64 Stored = 0;
    for (int Index = 7; Index >= 0; Index--) {
      Stored = (Stored << 8) | Field[1 + Index];
    }
    EXPECT_EQ(Stored, Entry.Expected) << '"' << Shown << '"';
    EXPECT_EQ(Field[0], 0xEE);
    EXPECT_EQ(Field[9], 0xEE);
  }
  EXPECT_EQ(static_cast<UINT8>(ParamToUint(u"0x1FF")), 0xFF);
}

TEST(ParamTest, OverlongParameterReadsAsZero) {
  // 1,000,000 characters are read; one more and the parameter gives 0.
  for (const char16_t *Prefix : {u"", u"0x"}) {
    std::u16string Prefixed = Prefix;
    std::u16string AtLimit = Prefixed + std::u16string(1000000 - 1 - Prefixed.size(), u'0') + u"5";
    std::u16string PastLimit = u"0" + AtLimit;
    ASSERT_EQ(AtLimit.size(), 1000000u);
    EXPECT_EQ(ParamToUint(AtLimit.c_str()), 5u);
    EXPECT_EQ(ParamToUint(PastLimit.c_str()), 0u);
    UINT64 Value = 1;
    ParamToUint64(AtLimit.c_str(), &Value);
    EXPECT_EQ(Value, 5u);
    ParamToUint64(PastLimit.c_str(), &Value);
    EXPECT_EQ(Value, 0u);
  }
}

// Nodes whose Length would pass 65,535: null at one past the limit, a full
// node at the limit.
TEST_F(ParserTest, FilePathAndGenericNodesStopAtTheLengthLimit) {
  std::u16string Name(32764, u'a');
  ByteVector AtLimit = ConvertNode(Name);
  ASSERT_EQ(AtLimit.size(), 65534u);
  EXPECT_EQ(AtLimit[2], 0xFE);
  EXPECT_EQ(AtLimit[3], 0xFF);
  EXPECT_EQ(AtLimit[65531], 0x00);  // high byte of the last 'a'
  EXPECT_EQ(AtLimit[65530], 'a');
  EXPECT_TRUE(ConvertNode(Name + u"a").empty());

  std::u16string Data(2 * 65531, u'C');
  ByteVector Full = ConvertNode(u"Msg(7," + Data + u")");
  ASSERT_EQ(Full.size(), 65535u);
  EXPECT_EQ(HexText(ByteVector(Full.begin(), Full.begin() + 5)), "03 07 FF FF CC");
  EXPECT_EQ(Full.back(), 0xCC);
  // An odd last digit is dropped, so one more character still fits.
  EXPECT_EQ(ConvertNode(u"Msg(7," + Data + u"D)").size(), 65535u);
  EXPECT_TRUE(ConvertNode(u"Msg(7," + Data + u"DD)").empty());
  EXPECT_TRUE(ConvertNode(u"Path(3,7," + Data + u"DD)").empty());
}

}  // namespace
