// The text device path parser: splitting a path into node texts, keyword
// lookup, the file path fallback, parameters, and the generic nodes.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "devpath_text/devpath_text.h"
#include "devpath_text/node_builders.h"
#include "host/text/text_codec.h"
#include "node_test.h"
#include "sample_nodes.h"
#include "support/device_path.h"
#include "support/memory.h"
#include "support/unaligned.h"
#include "test_bytes.h"
#include "test_paths.h"
#include "test_text.h"

namespace {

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

const ByteVector kPci12 = HexBytes("01 01 06 00 02 01");
const ByteVector kPci03 = HexBytes("01 01 06 00 03 00");

using ParserTest = NodeTest;

TEST_F(ParserTest, ConvertsTheDriverDeviceTextToItsThreeNodes) {
  EXPECT_EQ(ConvertPath(u"PciRoot(0x0)/Pci(0x8,0x1)/Pci(0x0,0x3)"),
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
    EXPECT_EQ(HexText(ConvertPath(text::WidenAscii(Case.Text))), HexText(Case.Expected))
        << Case.Text;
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
    EXPECT_EQ(HexText(ConvertNode(text::WidenAscii(Case.Text))), HexText(Case.Expected))
        << Case.Text;
  }
  EXPECT_EQ(ConvertTextToDeviceNode(nullptr), nullptr);
}

// The parameters are read where they lie, in the converter's own copy of a
// path: the caller's text is never written, and what follows a node's ")"
// stays out of its parameters whether a separator or more text comes next.
TEST_F(ParserTest, LeavesTheCallersTextAsItWas) {
  const std::vector<PathCase> Cases = {
      {"PciRoot(0x0)/Pci(0x8,0x1)xyz/Pci(0x0,0x3)", Concat({kPciRoot0, kPci81, kPci03, kEnd})},
      {"Pci(0x8,0x1)x,Pci(1,2)", Concat({kPci81, kEndInstance, kPci12, kEnd})},
      {"Pci(0x8,0x1)(0x9)/Msg(1,ABC)", Concat({kPci81, HexBytes("03 01 05 00 AB"), kEnd})},
  };
  for (const PathCase &Case : Cases) {
    const std::u16string Held = text::WidenAscii(Case.Text);
    EXPECT_EQ(HexText(ConvertPath(Held)), HexText(Case.Expected)) << Case.Text;
    EXPECT_EQ(Held, text::WidenAscii(Case.Text)) << Case.Text;
  }
  const std::u16string Held = u"Pci(0x8,0x1)x,y";
  EFI_DEVICE_PATH_PROTOCOL *Built = ConvertTextToDeviceNode(Held.c_str());
  EXPECT_EQ(HexText(NodeBytes(Built)), HexText(kPci81));
  PoolFree(Built);
  EXPECT_EQ(Held, u"Pci(0x8,0x1)x,y");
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
    EXPECT_EQ(HexText(ConvertNode(text::WidenAscii(Case.Text))), HexText(Case.Expected))
        << Case.Text;
  }
}

// A join that fails loses nothing silently: the whole conversion gives null.
TEST_F(ParserTest, MalformedNodeMakesTheWholeConversionNull) {
  EXPECT_EQ(ConvertPath(u"MediaPath(4,ABCD)"), ByteVector{});
  EXPECT_EQ(ConvertPath(u"PciRoot(0x0)/MediaPath(4,ABCD)/Pci(0x8,0x1)"), ByteVector{});
  EXPECT_EQ(ConvertPath(u"PciRoot(0x0),MediaPath(4,ABCD),Pci(0x8,0x1)"), ByteVector{});
  // A file path node that ends in a zero character joins normally.
  EXPECT_EQ(ConvertPath(u"PciRoot(0x0)/MediaPath(4,41000000)"),
            Concat({kPciRoot0, HexBytes("04 04 08 00 41 00 00 00"), kEnd}));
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
    Text += text::WidenAscii(Keywords[Index] + "(" +
                             SampleParameters(static_cast<NodeKind>(Index)) + ")");
  }

  const ByteVector Bytes = ConvertPath(Text);
  ASSERT_FALSE(Bytes.empty());

  // Walk the nodes: each sample's node, in order, with the type, subtype and
  // Length that its kind fixes, and one end-of-instance node between
  // instances.
  size_t Offset = 0;
  size_t Sample = 0;
  size_t Separators = 0;
  while (Bytes[Offset] != END_DEVICE_PATH_TYPE ||
         Bytes[Offset + 1] != END_ENTIRE_DEVICE_PATH_SUBTYPE) {
    size_t Length = ReadUnaligned16(&Bytes[Offset + 2]);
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
      // The prefix comes only after spaces and zeros; blanks after the
      // zeros end a decimal number, and a tab after the spaces is skipped.
      {u"00 7", 0},
      {u"0 x5", 0},
      {u" \t 42", 42},
      {u"  0x", 0},
      {u"0x 5", 0},
      {u"0xG", 0},
      {u"000X1f", 0x1F},
  };
  for (const Case &Entry : Cases) {
    const std::string Shown = Narrow(Entry.Text);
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
  EXPECT_EQ(ParamToUint(nullptr), 0u);
}

}  // namespace
